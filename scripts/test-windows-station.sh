#!/usr/bin/env bash
# The station end to end under wine: chipwright-station.exe with four chipwright-sim programmers
# linked as COM3 to COM6 (one pacing its bytes at 95.5 us, one failing with 226, one pulled
# mid-run, one answering garbage), driven by keys alone from chipwright-station-drive.exe; each
# site's closing line and record row are checked against what its simulator's log allows.
# Usage: scripts/test-windows-station.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
# Needs the COM ports of the wine prefix to itself (scripts/test-windows.sh runs it after its ctest).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(realpath -m "${1:-$root/build}")
win_build=$(realpath -m "${2:-$root/build-win}")
prefix=$win_build/wineprefix
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
# shellcheck source=scripts/lib/sim.sh
. "$root/scripts/lib/sim.sh"
sim=${CHIPWRIGHT_SIM:-$linux_build/sim/chipwright-sim}
cli=$linux_build/cli/chipwright-cli
exe=$win_build/station/chipwright-station.exe
drive=$win_build/tests/station/chipwright-station-drive.exe

ninja -C "$linux_build" chipwright-sim chipwright-cli >/dev/null
ninja -C "$win_build" chipwright-station chipwright-station-drive >/dev/null
"$wine_run" "$prefix" --init

work=$(mktemp -d)
station_pid=
drive_pid=
conf_dir=$prefix/drive_c/users/$(id -un)/AppData/Roaming/Chipwright
cleanup() {
    if [ -n "$drive_pid" ]; then kill "$drive_pid" 2>/dev/null || true; fi
    if [ -n "$station_pid" ]; then kill "$station_pid" 2>/dev/null || true; fi
    sim_stop
    for com in 3 4 5 6; do rm -f "$prefix/dosdevices/com$com"; done
    rm -f "$conf_dir/chipwright.conf"
    wine_server "$prefix" -k
    rm -rf "$work"
}
trap cleanup EXIT
wine_server "$prefix" -p
for link in "$prefix"/dosdevices/com[0-9]*; do
    [ -L "$link" ] && rm -f "$link"
done

# start_site COM OPTION...: a simulator on its own pty, linked as COM of the prefix.
start_site() {
    local com=$1
    shift
    sim_start "$work/com$com.log" "$@"
    ln -sfn "$pty" "$prefix/dosdevices/com$com"
}
start_site 3 --pace-us 95.5 --busy-polls 25
start_site 4 --outcome 226 --busy-polls 5
start_site 5 --busy-polls 100000
pulled_pid=$sim_pid
start_site 6 --busy-polls 30 --fault wrong-ack=Z,cmd=S,after=3

mkdir -p "$work/run" "$conf_dir" "$work/record"
cp "$root/res/data.txt" "$work/run/"
printf 'sites = COM3, COM4, COM5, COM6\noperator = Ann\nlot = L-9\nstation = Line 4\nrecord = Z:%s\n' \
    "${work//\//\\}\\record" >"$conf_dir/chipwright.conf"

(cd "$work/run" && "$wine_run" "$prefix" "$exe") >"$work/station.out" 2>&1 &
station_pid=$!

# Site n's controls: 2100 + 10 n + 1 programmer, 2 state, 3 line, 7 serial box.
steps=(find 30000)
for n in 0 1 2 3; do steps+=(wait-text $((2101 + 10 * n)) "Programmer 0100 0001" 20000); done
steps+=(focus-is 2107 scan SN-0001 scan SN-0002 scan SN-0003 scan SN-0004 focus-is 2107)
for n in 0 1 2 3; do steps+=(wait-text $((2103 + 10 * n)) "Unit ready to start" 20000); done
# Tab past the four boxes and Start site to Start all ready, and press it.
steps+=(key tab key tab key tab key tab key tab focus-is 2024 key return)
steps+=(wait-text 2122 programming 20000 answers 2000)
steps+=(wait-text 2102 PASS 60000 wait-text 2103 "***** OK! *****" 1000)
steps+=(wait-text 2112 FAIL 60000 wait-text 2113 "Error chip write!" 1000)
steps+=(wait-text 2122 FAIL 60000 wait-text 2123 "Error ProgAnswer!" 1000)
steps+=(wait-text 2132 FAIL 60000 wait-text 2133 "Error ProgAnswer!" 1000)
steps+=(text 2020 text 2021 close wait-gone 20000)
"$wine_run" "$prefix" "$drive" "${steps[@]}" >"$work/drive.out" 2>"$work/drive.err" &
drive_pid=$!

# The programmer of COM5 is pulled once it has answered three polls.
for _ in $(seq 600); do
    [ "$(grep -c ' RX S$' "$work/com5.log" 2>/dev/null || true)" -ge 3 ] && break
    sleep 0.05
done
kill -TERM "$pulled_pid" 2>/dev/null || true

failed=0
fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
}
if wait "$drive_pid"; then
    drive_pid=
    wait "$station_pid" || fail "chipwright-station.exe exited with $?"
else
    # The window may still be open: it goes with the prefix's programs.
    drive_pid=
    fail "the drive: $(cat "$work/drive.err")"
    wine_server "$prefix" -k
    wait "$station_pid" || true
fi
station_pid=

# One row a unit, each with the outcome its programmer's log allows: a pass only where the last
# status reply after the start was 0.
"$cli" trace SN-0001 SN-0002 SN-0003 SN-0004 --record "$work/record" --json >"$work/trace" || true
field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p" <<<"$2"; }
last_status() {
    awk '$2 == "RX" { started = started || $3 == "p"; asked = started && $3 == "S"; next }
         $2 == "TX" && asked { last = $3 } END { print last }' "$1"
}
declare -A expected=([COM3]="***** OK! *****" [COM4]="Error chip write!" [COM5]="Error ProgAnswer!"
                     [COM6]="Error ProgAnswer!")
rows=$(grep -c '"kind":"run"' "$work/trace" || true)
[ "$rows" -eq 4 ] || fail "the record holds $rows runs, not 4"
for com in 3 4 5 6; do
    row=$(grep '"kind":"run"' "$work/trace" | grep "\"port\":\"COM$com\"" || true)
    [ "$(grep -c . <<<"$row")" -eq 1 ] || { fail "COM$com: not one row"; continue; }
    outcome=$(field outcome "$row")
    result=$(field result "$row")
    [ "$outcome" = "${expected[COM$com]}" ] || fail "COM$com: outcome $outcome"
    [ "$(field tool "$row")" = station ] || fail "COM$com: tool $(field tool "$row")"
    [ "$(field lot "$row")" = L-9 ] || fail "COM$com: lot $(field lot "$row")"
    if [ "$(last_status "$work/com$com.log")" = .00 ]; then want=pass; else want=fail; fi
    [ "$result" = "$want" ] || fail "COM$com: result $result where the log allows $want"
done
if [ $failed -eq 0 ]; then
    echo "ok   station: four sites, $(grep -c '^text:' "$work/drive.out") counter lines: " \
        "$(tr -d '\r' <"$work/drive.out" | tr '\n' ' ')"
else
    sed 's/^/     /' "$work/drive.out" "$work/drive.err" "$work/station.out" "$work/trace" 2>/dev/null
    exit 1
fi
