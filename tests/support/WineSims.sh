#!/usr/bin/env bash
# The simulators behind the COM ports of the wine tests, a ctest fixture: start links a
# chipwright-sim on a pty of its own as each COM port of the prefix, logging to
# RUN/sim-com<N>.log, and leaves them running; stop ends them and removes the links.
# Usage: WineSims.sh start|stop SOURCE_DIR PREFIX RUN SIM
set -euo pipefail
what=$1 root=$2 prefix=$3 run=$4 sim=$5
wine_run=$root/scripts/wine-run.sh
# shellcheck source=scripts/lib/sim.sh
. "$root/scripts/lib/sim.sh"

stop() {
    local pid link
    if [ -f "$run/pids" ]; then
        while read -r pid; do
            kill -TERM "$pid" 2>/dev/null || true
        done <"$run/pids"
        # Not this shell's children: wait until they are gone.
        while read -r pid; do
            for _ in $(seq 100); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.05
            done
        done <"$run/pids"
        rm -f "$run/pids"
    fi
    if [ -f "$run/links" ]; then
        while read -r link; do
            rm -f "$link"
        done <"$run/links"
        rm -f "$run/links"
    fi
}

# start_com NAME COM... -- SIM_OPTION...: a simulator linked as each COM; its log is the first
# COM's, and the others' logs link to it.
start_com() {
    local name=$1 coms=()
    shift
    while [ "$1" != -- ]; do
        coms+=("$1")
        shift
    done
    shift
    local log=$run/sim-com${coms[0]}.log
    # It outlives this script: its output goes to files, never to ctest's pipes (sim_start).
    sim_start "$log" "$@"
    echo "$sim_pid" >>"$run/pids"
    local com
    for com in "${coms[@]}"; do
        ln -sfn "$pty" "$prefix/dosdevices/com$com"
        echo "$prefix/dosdevices/com$com" >>"$run/links"
        [ "$run/sim-com$com.log" = "$log" ] || ln -sfn "$log" "$run/sim-com$com.log"
    done
    echo "chipwright-sim $name on $pty as COM${coms[*]}"
}

case $what in
stop)
    stop
    ;;
start)
    if [ ! -x "$sim" ]; then
        echo "no chipwright-sim at $sim: build it in the Linux build" \
            "(cmake --build --preset debug --target chipwright-sim)" >&2
        exit 1
    fi
    stop
    rm -rf "$run"
    mkdir -p "$run"
    "$wine_run" "$prefix" --init
    start_com plain 3 -- --id-a 0012 --id-b 0034
    start_com far 10 255 -- --id-a 0100 --id-b 0001
    start_com late 4 -- --id-a 0012 --id-b 0034 --fault delay=200
    start_com faulty 5 -- --fault twice,cmd=I,count=1 --fault stray=.,cmd=t,count=1 \
        --fault stray=0,cmd=S,count=1
    # Opens and never answers, as a Bluetooth or modem port does.
    start_com silent 6 -- --fault silence
    ;;
*)
    echo "usage: $0 start|stop SOURCE_DIR PREFIX RUN SIM" >&2
    exit 2
    ;;
esac
