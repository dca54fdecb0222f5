#!/usr/bin/env bash
# Runs a Windows program under wine64 in a prefix of its own, creating the prefix on first use.
# Usage: scripts/wine-run.sh PREFIX PROGRAM [ARG]...    (PROGRAM --init: only create the prefix)
set -euo pipefail

prefix=$1
shift

wine64=${CHIPWRIGHT_WINE64:-}
if [ -z "$wine64" ]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
        if [ -n "$candidate" ] && [ -x "$candidate" ]; then
            wine64=$candidate
            break
        fi
    done
fi
if [ -z "$wine64" ]; then
    echo "wine-run.sh: no wine64 found (install Debian's wine64)" >&2
    exit 127
fi

export WINEPREFIX=$prefix
export WINELOADER=$wine64
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install prompts, no display: windows go to wine's null graphics driver unless
# CHIPWRIGHT_WINE_DISPLAY names an X display to show them on. Without
# its mount manager wine links no serial device of the machine as a COM port (it would link
# /dev/ttyS0 and the like); the only COM ports are those that the tests and scripts link to
# simulators' pseudo-terminals.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;mountmgr.sys=d"
export DISPLAY=${CHIPWRIGHT_WINE_DISPLAY:-}
unset WAYLAND_DISPLAY

if [ ! -f "$prefix/.chipwright-ready-gui" ]; then
    mkdir -p "$(dirname "$prefix")"
    exec 9>"$prefix.lock"
    flock 9
    if [ ! -f "$prefix/.chipwright-ready-gui" ]; then
        rm -rf "$prefix"
        timeout "${CHIPWRIGHT_WINEBOOT_TIMEOUT:-180}" "$wine64" wineboot -i >/dev/null 2>&1 || {
            echo "wine-run.sh: wineboot -i failed or timed out in $prefix" >&2
            exit 1
        }
        # Windows of GUI programs: on X where there is a display, else on the null driver (without
        # it DialogBoxParam fails with error 1400); unmanaged, since a bare X server has no window
        # manager and each EndDialog would wait 2 s for one.
        "$wine64" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11,null /f >/dev/null 2>&1
        "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        # Debian's wine does not load the Tahoma it ships, and "MS Shell Dlg" would fall back to
        # another face with other dialog base units.
        for font in /usr/share/wine/fonts/tahoma*.ttf; do
            [ -f "$font" ] && cp "$font" "$prefix/drive_c/windows/Fonts/"
        done
        # The user's folders are the prefix's own, not links into this machine's home folder, so
        # that what a program under test writes to Documents stays in the prefix.
        for link in "$prefix"/drive_c/users/*/*; do
            if [ -L "$link" ]; then
                rm -f "$link"
                mkdir -p "$link"
            fi
        done
        # Until the new prefix is written out; the next program reads the registry afresh.
        "$(dirname "$wine64")/wineserver" -w >/dev/null 2>&1 || true
        touch "$prefix/.chipwright-ready-gui"
    fi
    exec 9>&-
fi

# Any COM link that is not a pseudo-terminal goes, whoever made it.
for link in "$prefix"/dosdevices/com[0-9]*; do
    [ -L "$link" ] || continue
    case $(readlink "$link") in
    /dev/pts/*) ;;
    *)
        echo "wine-run.sh: removing $link, not a pseudo-terminal" >&2
        rm -f "$link"
        ;;
    esac
done

[ "${1:-}" = --init ] && exit 0

# The first program of a wine session starts wine's own services, which inherit its standard
# output and error: through pipes (ctest's) they would hold them open after the program ends.
# So the program writes to files, passed on here.
out=$(mktemp)
err=$(mktemp)
pass_on() {
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
}
trap 'pass_on; exit 143' TERM INT
rc=0
"$wine64" "$@" </dev/null >"$out" 2>"$err" || rc=$?
trap - TERM INT
pass_on
exit $rc
