#!/usr/bin/env bash
# Installs what is missing, builds each configuration and runs its tests:
#   normal    g++, every test
#   sanitize  clang with AddressSanitizer + UndefinedBehaviorSanitizer, every
#             test, the fuzzers' kept corpora replayed and each fuzzer run briefly
#   thread    clang with ThreadSanitizer, only the tests that start threads
#             (CTest label "threads"); a race fails its test
# Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
status=0

# <name> <build-dir> [cmake args...]; with $target set only that target is
# built, with $label only the tests of that CTest label run.
run_config() {
  local name=$1 dir=$2; shift 2
  echo "== $name build ($dir)"
  TAMME_TARGET=${target:-} bash scripts/build.sh "$dir" "$@"
  echo "== $name tests"
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs" ${label:+-L "$label"}); then
    status=1
  fi
}

run_config normal build
run_config sanitize build-sanitize -DTAMME_SANITIZE=address -DTAMME_FUZZ=ON -DTAMME_BUILD_BENCHMARKS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

echo "== fuzzing (about ${TAMME_FUZZ_BUDGET:-240} s in all)"
bash scripts/fuzz.sh build-sanitize || status=1

target=threaded_tests label=threads run_config thread build-thread -DTAMME_SANITIZE=thread -DTAMME_FUZZ=OFF \
  -DTAMME_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
exit $status
