# Sourced by scripts and tests: a temporary folder, and chipwright-sim as a COM port of a ports.conf
# of its own, so that no real port of the machine is probed. Both go when the shell exits.
# shellcheck shell=bash
work=$(mktemp -d)
sim_pid=
sim_cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap sim_cleanup EXIT INT TERM

# sim_start SIM COM LOG [ARG]...: points XDG_CONFIG_HOME at $work/config, whose ports.conf maps
# nothing but the simulator as COMn, starts it with the extra arguments (its first output line,
# the pty's path, goes to $work/sim.out) and waits until it has written its line and the path.
sim_start() {
    local sim=$1 com=$2 log=$3
    shift 3
    export XDG_CONFIG_HOME=$work/config
    mkdir -p "$XDG_CONFIG_HOME/chipwright"
    local conf=$XDG_CONFIG_HOME/chipwright/ports.conf
    printf '# the simulator only\nauto = off\n' >"$conf"
    "$sim" --ports-conf "$conf" --com "$com" --log "$log" "$@" >"$work/sim.out" &
    sim_pid=$!
    for _ in $(seq 200); do
        [ -s "$work/sim.out" ] && grep -q "^COM$com *=" "$conf" && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "chipwright-sim did not map itself as COM$com" >&2
    return 1
}
