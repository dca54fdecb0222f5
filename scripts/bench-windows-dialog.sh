#!/usr/bin/env bash
# The poll period of a "Write" run on the line, chipwright.exe under wine beside the Linux dialog
# (chipwright-scenario, Qt's xcb platform), both painting on one Xvfb of their own, each against a
# simulator of its own: the medians of the gaps between status requests in the simulators' logs.
# Usage: scripts/bench-windows-dialog.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR [RUNS]]]
# CHIPWRIGHT_BENCH_PACE_US=95.5 has the simulators send each byte alone at a UART's pace.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(realpath -m "${1:-$root/build-rel}")
win_build=$(realpath -m "${2:-$root/build-win}")
runs=${3:-5}
prefix=$win_build/wineprefix-bench
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
# shellcheck source=scripts/lib/sim.sh
. "$root/scripts/lib/sim.sh"
sim=$linux_build/sim/chipwright-sim
scenario=$linux_build/tests/app/chipwright-scenario
exe=$win_build/app/chipwright.exe
drive=$win_build/tests/app/chipwright-drive.exe
polls=30
pace=()
[ -z "${CHIPWRIGHT_BENCH_PACE_US:-}" ] || pace=(--pace-us "$CHIPWRIGHT_BENCH_PACE_US")

ninja -C "$linux_build" chipwright-sim chipwright-scenario >/dev/null
ninja -C "$win_build" chipwright chipwright-drive >/dev/null

work=$(mktemp -d)
app_pid=
fifo=$work/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb=$!
read -r display <"$fifo"
export CHIPWRIGHT_WINE_DISPLAY=${CHIPWRIGHT_BENCH_WINE_DISPLAY-:$display}
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    sim_stop
    rm -f "$prefix/dosdevices/com3"
    wine_server "$prefix" -k
    kill "$xvfb" 2>/dev/null || true
    if [ -n "${CHIPWRIGHT_BENCH_KEEP:-}" ]; then echo "logs kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
"$wine_run" "$prefix" --init
wine_server "$prefix" -p

# The gaps between one status request and the next, in ms, one a line.
gaps() {
    awk '$2 == "RX" && $3 == "S" {
            split($1, t, "T"); split(t[2], h, ":")
            s = h[1] * 3600 + h[2] * 60 + h[3]
            if (last != "") printf "%.3f\n", (s - last) * 1000
            last = s }' "$1"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir -p "$work/run" "$work/config/chipwright"
cp "$root/res/data.txt" "$work/run/"
: >"$work/linux.gaps"
: >"$work/windows.gaps"
for i in $(seq "$runs"); do
    printf 'auto = off\n' >"$work/config/chipwright/ports.conf"
    sim_start "$work/linux-$i.log" --busy-polls "$polls" "${pace[@]}" \
        --ports-conf "$work/config/chipwright/ports.conf" --com 3
    (cd "$work/run" && DISPLAY=:$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME=$work/config \
        "$scenario" tick click 1006 lines) >"$work/linux-$i.out" 2>&1
    sim_stop
    grep -q '^line: \*\*\*\*\* OK! \*\*\*\*\*$' "$work/linux-$i.out" ||
        { echo "the Linux run $i did not end OK" >&2; exit 1; }
    gaps "$work/linux-$i.log" >>"$work/linux.gaps"

    sim_start "$work/windows-$i.log" --busy-polls "$polls" "${pace[@]}"
    ln -sfn "$pty" "$prefix/dosdevices/com3"
    (cd "$work/run" && "$wine_run" "$prefix" "$exe") >"$work/app-$i.out" 2>&1 &
    app_pid=$!
    "$wine_run" "$prefix" "$drive" find 30000 wait-line "Device ready!" 20000 click 1006 \
        wait-last "***** OK! *****" 60000 close wait-gone 10000 >"$work/windows-$i.out" 2>&1 ||
        { echo "the Windows run $i failed: $(cat "$work/windows-$i.out")" >&2; exit 1; }
    wait "$app_pid" || true
    app_pid=
    sim_stop
    rm -f "$prefix/dosdevices/com3"
    gaps "$work/windows-$i.log" >>"$work/windows.gaps"
done
echo "poll period on the line, median of $runs runs of $polls polls" \
    "(pace ${CHIPWRIGHT_BENCH_PACE_US:-none}):"
echo "  Linux dialog (xcb):     $(median <"$work/linux.gaps") ms"
echo "  chipwright.exe (wine):  $(median <"$work/windows.gaps") ms"
