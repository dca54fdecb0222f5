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

mkdir -p "$work/run"
cp "$root/res/data.txt" "$work/run/"
cd "$work/run"
"$root/build-run/app/chipwright"
