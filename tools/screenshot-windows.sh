#!/usr/bin/env bash
# Redraws docs/dialog-windows.png: chipwright.exe under wine on an Xvfb display of its own, with the
# sample data.txt, shot through chipwright-drive once the dialog is painted.
# Usage: tools/screenshot-windows.sh [WINDOWS_BUILD_DIR [OUT.png]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win_build=$(realpath -m "${1:-$root/build-win}")
out=$(realpath -m "${2:-$root/docs/dialog-windows.png}")
prefix=$win_build/wineprefix
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"

ninja -C "$win_build" chipwright chipwright-drive >/dev/null
"$wine_run" "$prefix" --init

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    wine_server "$prefix" -k
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

exec 8>"$work/display"
Xvfb -displayfd 8 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
CHIPWRIGHT_WINE_DISPLAY=:$(head -n 1 "$work/display")
export CHIPWRIGHT_WINE_DISPLAY

mkdir -p "$work/run"
cp res/data.txt "$work/run/"
(cd "$work/run" && "$wine_run" "$prefix" "$win_build/app/chipwright.exe") &
app_pid=$!
# Before the first timer tick at two seconds: the dialog as it starts.
"$wine_run" "$prefix" "$win_build/tests/app/chipwright-drive.exe" find 20000 settle 500 \
    shot "Z:$work/shot.bmp" close wait-gone 10000
wait "$app_pid" || true
app_pid=
python3 "$root/tools/bmp2png.py" "$work/shot.bmp" "$out"
echo "$out"
