#!/usr/bin/env bash
# Installs what is missing, builds each configuration and runs its tests:
#   normal    g++, every test
#   sanitize  clang with AddressSanitizer + UndefinedBehaviorSanitizer, every
#             test, the fuzzers' kept corpora replayed and each fuzzer run briefly
# Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
status=0

run_config() {  # <name> <build-dir> [cmake args...]
  local name=$1 dir=$2; shift 2
  echo "== $name build ($dir)"
  bash scripts/build.sh "$dir" "$@"
  echo "== $name tests"
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs"); then
    status=1
  fi
}

run_config normal build
run_config sanitize build-sanitize -DTAMME_SANITIZE=ON -DTAMME_FUZZ=ON -DTAMME_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

echo "== fuzzing (about ${TAMME_FUZZ_BUDGET:-240} s in all)"
bash scripts/fuzz.sh build-sanitize || status=1
exit $status
