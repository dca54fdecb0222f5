#!/usr/bin/env bash
# Sets up a fresh Debian 12 desktop, builds Chipwright, and runs the dialog against a simulated
# programmer on COM3. Closing the dialog ends the simulator too.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh run
build=$(cmake --preset run | sed -n 's/^-- Build files have been written to: //p')
cmake --build --preset run

# A COM map of the demo's own: only the simulator, no real port of this machine is probed.
# shellcheck source=scripts/lib/sim.sh
. "$root/scripts/lib/sim.sh"
work=$(mktemp -d)
trap 'sim_stop; rm -rf "$work"' EXIT
sim=$build/sim/chipwright-sim
sim_com_map "$work/config"
sim_start "$work/sim.log" --ports-conf "$sim_conf" --com 3 --busy-polls 30
echo "Simulated programmer on COM3: $pty"

# A run record of the demo's own: the simulated runs stay out of the user's real record.
mkdir -p "$work/run" "$work/state"
export XDG_STATE_HOME=$work/state
printf 'record = %s\nstation = demo\n' "$work/state/chipwright" >"$XDG_CONFIG_HOME/chipwright/chipwright.conf"
cp "$root/res/data.txt" "$work/run/"
cd "$work/run"
"$build/app/chipwright"
echo "The demo's run record (it goes with the demo's folder):"
cat "$work/state/chipwright"/runs-*.csv 2>/dev/null || echo "(no run)"
