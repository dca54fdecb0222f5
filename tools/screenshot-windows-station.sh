#!/usr/bin/env bash
# Redraws docs/station-windows.png: chipwright-station.exe under wine on an Xvfb display of its
# own, with four sites (COM3 to COM6: a unit that passes, one that fails with 226, one still being
# programmed, a site without its programmer), shot through chipwright-station-drive.
# Usage: tools/screenshot-windows-station.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR [OUT.png]]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(realpath -m "${1:-$root/build}")
win_build=$(realpath -m "${2:-$root/build-win}")
out=$(realpath -m "${3:-$root/docs/station-windows.png}")
prefix=$win_build/wineprefix
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
# shellcheck source=scripts/lib/sim.sh
. "$root/scripts/lib/sim.sh"
sim=$linux_build/sim/chipwright-sim
drive=$win_build/tests/station/chipwright-station-drive.exe

ninja -C "$linux_build" chipwright-sim >/dev/null
ninja -C "$win_build" chipwright-station chipwright-station-drive >/dev/null
"$wine_run" "$prefix" --init

work=$(mktemp -d)
xvfb_pid=
app_pid=
conf_dir=$prefix/drive_c/users/$(id -un)/AppData/Roaming/Chipwright
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    sim_stop
    for com in 3 4 5; do rm -f "$prefix/dosdevices/com$com"; done
    rm -f "$conf_dir/chipwright.conf"
    wine_server "$prefix" -k
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
for link in "$prefix"/dosdevices/com[0-9]*; do
    [ -L "$link" ] && rm -f "$link"
done

exec 8>"$work/display"
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
CHIPWRIGHT_WINE_DISPLAY=:$(head -n 1 "$work/display")
export CHIPWRIGHT_WINE_DISPLAY

site() {
    local com=$1
    shift
    sim_start "$work/com$com.log" "$@"
    ln -sfn "$pty" "$prefix/dosdevices/com$com"
}
site 3 --busy-polls 4
site 4 --busy-polls 6 --outcome 226
site 5 --busy-polls 100000
busy_pid=$sim_pid
mkdir -p "$work/run" "$conf_dir"
cp res/data.txt "$work/run/"
printf 'sites = COM3, COM4, COM5, COM6\nrecord = Z:%s\n' "${work//\//\\}\\record" \
    >"$conf_dir/chipwright.conf"

(cd "$work/run" && "$wine_run" "$prefix" "$win_build/station/chipwright-station.exe") &
app_pid=$!
steps=(find 30000)
for n in 0 1 2; do steps+=(wait-text $((2101 + 10 * n)) "Programmer 0100 0001" 20000); done
steps+=(scan SN-0001 scan SN-0002 scan SN-0003 scan SN-0004)
steps+=(wait-text 2123 "Unit ready to start" 20000 key tab key tab key tab key tab key tab key return)
steps+=(wait-text 2102 PASS 20000 wait-text 2112 FAIL 20000 wait-text 2123 "12 polls" 20000)
steps+=(shot "Z:$work/shot.bmp")
"$wine_run" "$prefix" "$drive" "${steps[@]}"
# The unit still being programmed ends as its programmer goes away; then the window closes.
kill -TERM "$busy_pid"
"$wine_run" "$prefix" "$drive" find 10000 wait-text 2122 FAIL 20000 close wait-gone 10000
wait "$app_pid" || true
app_pid=
python3 "$root/tools/bmp2png.py" "$work/shot.bmp" "$out"
echo "$out"
