#!/usr/bin/env bash
# Runs the dialog benchmarks on an exposed window under an Xvfb of their own (xcb), then offscreen.
# Usage: scripts/bench-dialog.sh [release-build] [benchmark options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
shift || true
bench=$build/bench/kq_dialog_bench
[ -x "$bench" ] || { echo "no $bench: build it with ninja -C $build kq_dialog_bench" >&2; exit 2; }

# Xvfb picks a free display number and writes it to the pipe when it is ready.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"

echo "== xcb on Xvfb :$display (an exposed, painted window)"
DISPLAY=:$display QT_QPA_PLATFORM=xcb "$bench" "$@"
echo "== offscreen"
QT_QPA_PLATFORM=offscreen "$bench" "$@"
