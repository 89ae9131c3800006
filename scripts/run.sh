#!/usr/bin/env bash
# Installs what is missing, builds, makes the demo database and starts the
# board on it. Without a display the program runs under Xvfb for a while and
# a screenshot is saved; its path is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh build

bin="$root/build/bin"
export LANG=et_EE.UTF-8 LC_ALL=et_EE.UTF-8

if [ -n "${DISPLAY:-}" ]; then
  exec "$bin/Kiirvaade" -U demo -P demo "$@"
fi

shot="$root/build/kiirvaade.png"
# Xvfb takes a free display itself and writes its number once it accepts clients.
number=$(mktemp)
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -f "$number"' EXIT
for _ in $(seq 300); do
  [ -s "$number" ] && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
display=$(tr -d '[:space:]' < "$number")
if [ -z "$display" ]; then
  echo "run: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=":$display"
"$bin/Kiirvaade" -U demo -P demo "$@" &
app=$!
sleep "${TAMME_SHOT_DELAY:-8}"
import -window root "$shot"
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "Screenshot: $shot"
