#!/usr/bin/env bash
# Fuzzes the libFuzzer harnesses of a build made with -DTAMME_FUZZ=ON.
#   scripts/fuzz.sh <build-dir> [harness...]     (default: every harness)
# The harnesses share a budget of TAMME_FUZZ_BUDGET seconds (default 240, so
# that with each one's start-up the whole run stays near five minutes);
# TAMME_FUZZ_SECONDS sets the time per harness instead. New inputs go to a
# scratch folder, never into the kept corpus; a failing input is copied to
# <build-dir>/fuzz/artifacts/. Exits non-zero when any harness fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd); shift
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] && names+=("$(basename "$f" | sed 's/^fuzz_//')")
  done
fi

if [ ${#names[@]} -eq 0 ]; then
  echo "no harnesses in $build/fuzz (configure with -DTAMME_FUZZ=ON)"
  exit 1
fi
budget=${TAMME_FUZZ_BUDGET:-240}
share=$(( budget / ${#names[@]} ))
[ "$share" -ge 10 ] || share=10
seconds=${TAMME_FUZZ_SECONDS:-$share}

status=0
for name in "${names[@]}"; do
  scratch=$(mktemp -d)
  log="$build/fuzz/$name.log"
  echo "== fuzz $name (${seconds}s)"
  if ! (cd "$scratch" && "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -rss_limit_mb=4096 \
          -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
          "$scratch" "$root/fuzz/corpus/$name") >"$log" 2>&1; then
    echo "fuzz $name FAILED; see $log and $artifacts"
    tail -40 "$log"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+.*DONE)' "$log" | tr '\n' ' '; echo
  fi
  rm -rf "$scratch"
done
exit $status
