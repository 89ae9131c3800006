#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration
# and runs every test in both. Exits non-zero when anything fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

jobs=$(nproc)
status=0
for config in normal sanitize; do
  if [ "$config" = normal ]; then
    dir=build; extra=()
  else
    dir=build-sanitize; extra=(-DTAMME_SANITIZE=ON -DTAMME_BUILD_BENCHMARKS=OFF)
  fi
  echo "== $config build ($dir)"
  bash scripts/build.sh "$dir" "${extra[@]}"
  echo "== $config tests"
  if ! (cd "$dir" && ctest --output-on-failure -j "$jobs"); then
    status=1
  fi
done
exit $status
