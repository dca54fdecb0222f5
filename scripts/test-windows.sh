#!/usr/bin/env bash
# Builds Chipwright for Windows (preset windows, mingw-w64) and runs its tests under wine: the
# suite, whose fixture links chipwright-sim instances of the Linux build as COM ports, dialog 102 at
# 144 DPI, the dialog beside a panel, the program and the station end to end and the installer.
# Usage: scripts/test-windows.sh [CTEST_ARG]...
# CHIPWRIGHT_JOBS sets the jobs (nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${CHIPWRIGHT_JOBS:-$(nproc)}
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"

started=$(date +%s)
note() { echo "-- [$(($(date +%s) - started)) s] $*"; }
# A cache value of the Windows build.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$win_build/CMakeCache.txt"; }

note "cross build"
win_build=$(cmake --preset windows | sed -n 's/^-- Build files have been written to: //p')
cmake --build --preset windows -j "$jobs"
prefix=$(cached CHIPWRIGHT_WINE_PREFIX)
linux_build=$(cached CHIPWRIGHT_LINUX_BUILD)

# The simulator of the fixture and the Linux side of the end-to-end runs.
note "chipwright-sim and chipwright-scenario in $linux_build"
[ -f "$linux_build/CMakeCache.txt" ] || cmake --preset debug >/dev/null
cmake --build "$linux_build" -j "$jobs" --target chipwright-sim chipwright-scenario

note "wine prefix $prefix"
"$wine_run" "$prefix" --init
trap 'wine_server "$prefix" -k' EXIT
# One wineserver for the whole run, so that every test program does not start its own.
wine_server "$prefix" -p

note "ctest"
log=$win_build/ctest-windows.log
rc=0
ctest --preset windows -j "$jobs" "$@" 2>&1 | tee "$log" || rc=1
# Every test ran: a test that skipped for want of a simulator counts as a failure here.
if grep -q '\*\*\*Skipped' "$log"; then
    echo "tests were skipped" >&2
    rc=1
fi

# Dialog 102 at 144 DPI (150 %), in a prefix of its own whose LogPixels says so.
layout_test=$win_build/tests/framework/framework_dialog_layout_test.exe
if [ -f "$layout_test" ]; then
    note "dialog 102 at 144 DPI"
    prefix_dpi=$prefix-144dpi
    if [ ! -f "$prefix_dpi/.chipwright-144dpi" ]; then
        "$wine_run" "$prefix_dpi" --init
        "$wine_run" "$prefix_dpi" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
            /d 144 /f >/dev/null
        wine_server "$prefix_dpi" -w
        touch "$prefix_dpi/.chipwright-144dpi"
    fi
    CHIPWRIGHT_TEST_DPI=144 "$wine_run" "$prefix_dpi" "$layout_test" || rc=1
    wine_server "$prefix_dpi" -k
fi

# The dialog centred beside a panel: on an X server, wine's display driver takes the work area
# from the root window's _NET_WORKAREA, as a desktop with a panel sets it.
dialog_test=$win_build/tests/app/app_dialog_test.exe
display_file=$win_build/panel.display
if [ -f "$dialog_test" ] && command -v Xvfb >/dev/null && command -v xprop >/dev/null; then
    note "dialog centred beside a panel (Xvfb, _NET_WORKAREA)"
    exec 8>"$display_file"
    Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    panel_xvfb=$!
    for _ in $(seq 1 50); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    exec 8>&-
    panel_display=:$(head -n 1 "$display_file" 2>/dev/null || true)
    if DISPLAY=$panel_display xprop -root -f _NET_WORKAREA 32cccc -set _NET_WORKAREA \
        "150, 60, 874, 708"; then
        CHIPWRIGHT_WINE_DISPLAY=$panel_display CHIPWRIGHT_TEST_WORKAREA=150,60,1024,768 \
            "$wine_run" "$prefix-noports" "$dialog_test" --gtest_filter='*OpensCentred*' || rc=1
        wine_server "$prefix-noports" -k
    else
        echo "no X server for the panel test" >&2
        rc=1
    fi
    kill "$panel_xvfb" 2>/dev/null || true
    wait "$panel_xvfb" 2>/dev/null || true
    rm -f "$display_file"
fi

# The program itself, beside the Linux dialog, with the COM ports to itself (the fixture's
# simulators are gone with the suite).
note "chipwright.exe end to end"
"$root/scripts/test-windows-app.sh" "$linux_build" "$win_build" || rc=1
note "chipwright-station.exe end to end: four sites"
"$root/scripts/test-windows-station.sh" "$linux_build" "$win_build" || rc=1
if command -v makensis >/dev/null; then
    note "installer: install, start, uninstall"
    "$root/scripts/test-windows-install.sh" "$win_build" || rc=1
else
    echo "makensis missing (Debian package nsis): the installer is not tested" >&2
    rc=1
fi
note "done"
[ $rc -eq 0 ] || exit 1
