# Sourced by the Windows scripts: chipwright-sim ($sim) on a pty of its own, which they link as
# wine's COM3 or name in a ports.conf. Sets $sim_pid, and $pty to the pty's path.
# shellcheck shell=bash disable=SC2154 # $sim is set by the sourcing script
sim_pid=
pty=

# start_sim LOG OPTION...: starts the simulator and waits for its first line, the pty's path.
start_sim() {
    local log=$1
    shift
    "$sim" --log "$log" "$@" >"$log.out" 2>"$log.err" &
    sim_pid=$!
    pty=
    for _ in $(seq 100); do
        pty=$(head -n 1 "$log.out" 2>/dev/null || true)
        [ -n "$pty" ] && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.05
    done
    echo "chipwright-sim did not start: $(cat "$log.err")" >&2
    exit 1
}

stop_sim() {
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
}
