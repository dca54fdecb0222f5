#!/usr/bin/env bash
# End-to-end runs of chipwright.exe under wine against chipwright-sim linked as COM3, each beside
# the same run of the Linux dialog (chipwright-scenario) against its own simulator: both must show
# the expected status lines and put the same requests and replies on the line, in the same order.
# Usage: scripts/test-windows-app.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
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
scenario=$linux_build/tests/app/chipwright-scenario
exe=$win_build/app/chipwright.exe
drive=$win_build/tests/app/chipwright-drive.exe

ninja -C "$linux_build" chipwright-sim chipwright-scenario >/dev/null
ninja -C "$win_build" chipwright chipwright-drive >/dev/null
"$wine_run" "$prefix" --init

work=$(mktemp -d)
app_pid=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    sim_stop
    rm -f "$prefix/dosdevices/com3"
    wine_server "$prefix" -k
    rm -rf "$work"
}
trap cleanup EXIT
wine_server "$prefix" -p
# Only the simulator of the run: no other COM port would be found first.
for link in "$prefix"/dosdevices/com[0-9]*; do
    [ -L "$link" ] && rm -f "$link"
done

# The exchanges of a log, times and INFO lines (pty paths) aside. The Windows program's own 2 s
# timer may make a presence check between a run's closing line and the close, which the Linux
# scenario's ticks do not: identifies after the last poll are left out.
exchanges() {
    grep -v '^[^ ]* INFO' "$1" | cut -d' ' -f2- |
        awk '{ l[NR] = $0; if ($0 == "RX S") s = NR }
             END { n = NR
                   while (s && n > s + 1 && l[n - 1] == "RX I" && l[n] ~ /^TX \.KQPROG/) n -= 2
                   for (i = 1; i <= n; i++) print l[i] }'
}

failed=0
# run NAME "SIM OPTIONS" "EXPECTED LINES" "LINUX STEPS" "WINDOWS STEPS"; steps and lines are
# separated by |.
run() {
    local name=$1 options=$2 expected=$3 linux_steps windows_steps
    IFS='|' read -r -a linux_steps <<<"$4"
    IFS='|' read -r -a windows_steps <<<"$5"
    local dir=$work/$name
    mkdir -p "$dir/run" "$dir/config/chipwright"
    cp "$root/res/data.txt" "$dir/run/"
    local ok=1

    # Linux: the simulator writes itself into a COM map that has nothing else.
    printf 'auto = off\n' >"$dir/config/chipwright/ports.conf"
    # shellcheck disable=SC2086
    sim_start "$dir/linux.log" --ports-conf "$dir/config/chipwright/ports.conf" --com 3 $options
    (cd "$dir/run" && XDG_CONFIG_HOME=$dir/config "$scenario" "${linux_steps[@]}") \
        >"$dir/linux.out" 2>"$dir/linux.err" || ok=0
    sim_stop

    # Windows: the simulator's pty is COM3 of the prefix.
    # shellcheck disable=SC2086
    sim_start "$dir/windows.log" $options
    ln -sfn "$pty" "$prefix/dosdevices/com3"
    (cd "$dir/run" && "$wine_run" "$prefix" "$exe") >"$dir/app.out" 2>&1 &
    app_pid=$!
    "$wine_run" "$prefix" "$drive" "${windows_steps[@]}" >"$dir/windows.out" 2>"$dir/windows.err" ||
        ok=0
    wait "$app_pid" || ok=0
    app_pid=
    sim_stop
    rm -f "$prefix/dosdevices/com3"

    tr '|' '\n' <<<"$expected" >"$dir/expected.out"
    grep -v '^box: ' "$dir/linux.out" >"$dir/linux.shown" || true
    tr -d '\r' <"$dir/windows.out" >"$dir/windows.shown"
    if ! diff -u "$dir/expected.out" "$dir/linux.shown" >"$dir/diff" ||
        ! diff -u "$dir/expected.out" "$dir/windows.shown" >>"$dir/diff" ||
        ! diff -u <(exchanges "$dir/linux.log") <(exchanges "$dir/windows.log") >>"$dir/diff"; then
        ok=0
    fi
    if [ $ok -eq 1 ]; then
        echo "ok   $name ($(exchanges "$dir/windows.log" | wc -l) events on the line)"
    else
        echo "FAIL $name"
        cat "$dir/diff" "$dir/windows.err" "$dir/app.out" 2>/dev/null | sed 's/^/     /'
        failed=$((failed + 1))
    fi
}

find='find|30000'
ready="$find|wait-line|Device ready!|20000|wait-text|1012|3|5000"
close='close|wait-gone|10000'

run search "" "line: Device ready!|text: 3" \
    "tick|lines|text|1012" "$ready|lines|text|1012|$close"
run write-ok "" "line: Start programming...|line: ***** OK! *****|text: 3" \
    "tick|click|1006|lines|text|1012" \
    "$ready|click|1006|wait-last|***** OK! *****|20000|lines|text|1012|$close"
outcomes=([224]="Error power on!" [225]="Error chip erase!" [226]="Error chip write!"
          [227]="Error chip type!")
for n in 224 225 226 227; do
    run "outcome-$n" "--outcome $n" "line: Start programming...|line: ${outcomes[$n]}|text: 3" \
        "tick|click|1006|lines|text|1012" \
        "$ready|click|1006|wait-last|${outcomes[$n]}|20000|lines|text|1012|$close"
done
run silent "--fault silence" "line: Searching device...|text: 0" \
    "tick|lines|text|1012" "$find|wait-line|Searching device...|20000|wait-text|1012|0|10000|lines|text|1012|$close"
# Answers the search, the type, the data, the start and two polls, then the line is gone.
run gone-mid-run "--fault go-away=6" "line: Start programming...|line: Error ProgAnswer!|text: 3" \
    "tick|click|1006|lines|text|1012" \
    "$ready|click|1006|wait-last|Error ProgAnswer!|20000|lines|text|1012|$close"

[ $failed -eq 0 ] || { echo "$failed end-to-end runs failed" >&2; exit 1; }
