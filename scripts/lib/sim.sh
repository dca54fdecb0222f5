# Sourced by scripts and tests: chipwright-sim ($sim, set by the sourcing script) on a
# pseudo-terminal of its own, and a COM map that holds nothing but the simulators.
# shellcheck shell=bash disable=SC2154 # $sim is set by the sourcing script
sim_pid=    # the simulator started last
sim_pids=() # every simulator started and not stopped
pty=        # the pseudo-terminal of the one started last
sim_conf=   # the COM map of sim_com_map

# sim_start LOG [OPTION]...: starts the simulator with --log LOG and the options, its output in
# LOG.out and LOG.err, and waits for its first line, the pty's path (written once a --ports-conf
# holds it). Sets $sim_pid and $pty; fails with the simulator's complaint if it did not start.
sim_start() {
    local log=$1
    shift
    "$sim" --log "$log" "$@" </dev/null >"$log.out" 2>"$log.err" &
    sim_pid=$!
    sim_pids+=("$sim_pid")
    pty=
    for _ in $(seq 200); do
        pty=$(head -n 1 "$log.out" 2>/dev/null || true)
        [ -n "$pty" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "chipwright-sim did not start: $(cat "$log.err")" >&2
    return 1
}

# sim_stop: ends every simulator started, and waits for them.
sim_stop() {
    local pid
    for pid in "${sim_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${sim_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    sim_pids=()
    sim_pid=
}

# sim_com_map DIR: points XDG_CONFIG_HOME at DIR, whose chipwright/ports.conf ($sim_conf) maps no
# port of the machine, only the simulators started with --ports-conf "$sim_conf" --com N.
sim_com_map() {
    export XDG_CONFIG_HOME=$1
    mkdir -p "$XDG_CONFIG_HOME/chipwright"
    sim_conf=$XDG_CONFIG_HOME/chipwright/ports.conf
    printf '# the simulator only\nauto = off\n' >"$sim_conf"
}
