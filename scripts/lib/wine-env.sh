# Sourced by the Windows scripts after they set $root: the wine runner and this machine's
# wineserver, and its calls on a prefix.
# shellcheck shell=bash disable=SC2034 # wine_run is the sourcing script's
: "${root:?set root to the source tree before sourcing wine-env.sh}"
wine_run=$root/scripts/wine-run.sh
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# wine_server PREFIX -k|-p|-w: ends, keeps alive, or waits for the prefix's wineserver.
wine_server() { WINEPREFIX=$1 "$wineserver" "$2" 2>/dev/null || true; }
