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

# A COM map of the demo's own: only the simulator, no real port of this machine is probed.
. "$root/scripts/sim-com.sh"
sim_start "$root/build-run/sim/chipwright-sim" 3 "$work/sim.log" --busy-polls 30
echo "Simulated programmer on COM3: $(head -1 "$work/sim.out")"

# A run record of the demo's own: the simulated runs stay out of the user's real record.
mkdir -p "$work/run" "$work/state"
export XDG_STATE_HOME=$work/state
printf 'record = %s\nstation = demo\n' "$work/state/chipwright" >"$XDG_CONFIG_HOME/chipwright/chipwright.conf"
cp "$root/res/data.txt" "$work/run/"
cd "$work/run"
"$root/build-run/app/chipwright"
echo "The demo's run record (it goes with the demo's folder):"
cat "$work/state/chipwright"/runs-*.csv 2>/dev/null || echo "(no run)"
