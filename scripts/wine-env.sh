# Sourced by the Windows scripts after they set $root: the wine runner and this machine's
# wineserver, and its calls on a prefix.
wine_run=$root/scripts/wine-run.sh
wineserver=/usr/lib/wine/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)
# wine_server PREFIX -k|-p|-w: ends, keeps alive, or waits for the prefix's wineserver.
wine_server() { WINEPREFIX=$1 "$wineserver" "$2" 2>/dev/null || true; }
