#!/usr/bin/env bash
# Sets up a fresh Debian 12 desktop, builds Chipwright, and runs the dialog against a simulated
# programmer on COM3. Closing the dialog ends the simulator too.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh run
cmake -G Ninja -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DCHIPWRIGHT_TESTS=OFF \
    -DCHIPWRIGHT_BENCH=OFF >/dev/null
ninja -C build-run chipwright chipwright-sim

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A COM map of the demo's own: only the simulator, no real port of this machine is probed.
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME/chipwright"
printf '# Chipwright demo: the simulator only\nauto = off\n' >"$XDG_CONFIG_HOME/chipwright/ports.conf"

"$root/build-run/sim/chipwright-sim" --ports-conf "$XDG_CONFIG_HOME/chipwright/ports.conf" --com 3 \
    --busy-polls 30 --log "$work/sim.log" >"$work/sim.out" &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/sim.out" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { echo "chipwright-sim did not start" >&2; exit 1; }
    sleep 0.1
done
echo "Simulated programmer on COM3: $(head -1 "$work/sim.out")"

mkdir -p "$work/run"
cp "$root/res/data.txt" "$work/run/"
cd "$work/run"
"$root/build-run/app/chipwright"
