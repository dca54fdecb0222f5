#!/usr/bin/env bash
# Builds the device library and its tests for Windows (mingw-w64) and runs them under wine, the
# serial port against chipwright-sim instances whose pseudo-terminals are linked as COM ports.
# Usage: scripts/test-windows.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR [CTEST_ARG]...]]
#   LINUX_BUILD_DIR    Linux build holding sim/chipwright-sim, built there when missing (build/)
#   WINDOWS_BUILD_DIR  the cross build (build-win/); its wine prefix is WINDOWS_BUILD_DIR/wineprefix
# CHIPWRIGHT_SIM=path picks another simulator binary.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=$(realpath -m "${1:-$root/build}")
win_build=$(realpath -m "${2:-$root/build-win}")
shift $(($# < 2 ? $# : 2))
ctest_args=("$@")
jobs=$(nproc)
prefix=$win_build/wineprefix
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"

started=$(date +%s)
note() { echo "-- [$(($(date +%s) - started)) s] $*"; }

note "cross build in $win_build"
cmake -G Ninja -S . -B "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIPWRIGHT_WERROR=ON >/dev/null
ninja -C "$win_build" -j "$jobs"

note "wine prefix $prefix"
"$wine_run" "$prefix" --init

run=$win_build/sim-run
sim_pids=()
links=()
stop_sims() {
    local pid
    for pid in "${sim_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${sim_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    sim_pids=()
    [ ${#links[@]} -eq 0 ] || rm -f "${links[@]}"
    links=()
}
cleanup() {
    stop_sims
    wine_server "$prefix" -k
}
trap cleanup EXIT

# One wineserver for the whole run, so that every test program does not start its own.
wine_server "$prefix" -p

# start_sim NAME COM... -- SIM_OPTION...: starts a simulator and links its terminal as each COM.
start_sim() {
    local name=$1
    shift
    local coms=()
    while [ "$1" != -- ]; do
        coms+=("$1")
        shift
    done
    shift
    "$sim" --log "$run/$name.log" "$@" >"$run/$name.out" 2>"$run/$name.err" &
    sim_pids+=($!)
    local pty="" i
    for i in $(seq 1 100); do
        pty=$(head -n 1 "$run/$name.out" 2>/dev/null || true)
        [ -n "$pty" ] && break
        kill -0 "${sim_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$pty" ]; then
        echo "chipwright-sim $name did not start:" >&2
        cat "$run/$name.err" >&2
        exit 1
    fi
    local com
    for com in "${coms[@]}"; do
        ln -sfn "$pty" "$prefix/dosdevices/com$com"
        links+=("$prefix/dosdevices/com$com")
        # The test programs read the log through wine's Z: drive.
        export "CHIPWRIGHT_SIM_LOG_$com=Z:$run/$name.log"
    done
    note "chipwright-sim $name on $pty as COM${coms[*]}"
}

if [ -n "${CHIPWRIGHT_SIM:-}" ] || [ -f sim/CMakeLists.txt ]; then
    sim=${CHIPWRIGHT_SIM:-$linux_build/sim/chipwright-sim}
    if [ ! -x "$sim" ]; then
        note "building chipwright-sim in $linux_build"
        [ -f "$linux_build/build.ninja" ] ||
            cmake -G Ninja -S . -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        ninja -C "$linux_build" -j "$jobs" chipwright-sim
    fi
    rm -rf "$run"
    mkdir -p "$run"
    start_sim plain 3 -- --id-a 0012 --id-b 0034
    start_sim far 10 255 -- --id-a 0100 --id-b 0001
    start_sim late 4 -- --id-a 0012 --id-b 0034 --fault delay=200
    start_sim faulty 5 -- --fault twice,cmd=I,count=1 --fault stray=.,cmd=t,count=1 \
        --fault stray=0,cmd=S,count=1
    # Opens and never answers, as a Bluetooth or modem port does.
    start_sim silent 6 -- --fault silence
else
    note "no simulator in this tree: the serial tests against it will be skipped"
fi

note "ctest"
log=$win_build/ctest-windows.log
rc=0
ctest --test-dir "$win_build" --output-on-failure --no-tests=error --timeout 300 -j "$jobs" "${ctest_args[@]}" 2>&1 | tee "$log" ||
    rc=1
# Every test ran: a test that skipped for want of a simulator counts as a failure here.
if [ -f sim/CMakeLists.txt ] && grep -q '\*\*\*Skipped' "$log"; then
    echo "tests were skipped" >&2
    rc=1
fi

# Dialog 102 at 144 DPI (150 %), in a prefix of its own whose LogPixels says so.
layout_test=$win_build/tests/win32/win32_dialog_layout_test.exe
if [ -f "$layout_test" ]; then
    note "dialog 102 at 144 DPI"
    prefix_dpi=$win_build/wineprefix-144dpi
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
if [ -f "$dialog_test" ] && command -v Xvfb >/dev/null && command -v xprop >/dev/null; then
    note "dialog centred beside a panel (Xvfb, _NET_WORKAREA)"
    exec 8>"$run.display"
    Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    panel_xvfb=$!
    for _ in $(seq 1 50); do
        [ -s "$run.display" ] && break
        sleep 0.1
    done
    exec 8>&-
    panel_display=:$(head -n 1 "$run.display" 2>/dev/null || true)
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
    rm -f "$run.display"
fi

# The program itself, beside the Linux dialog, with the COM ports to itself.
stop_sims
if [ -f sim/CMakeLists.txt ] && [ -f "$linux_build/build.ninja" ]; then
    note "chipwright.exe end to end"
    "$root/scripts/test-windows-app.sh" "$linux_build" "$win_build" || rc=1
fi
if command -v makensis >/dev/null; then
    note "installer: install, start, uninstall"
    "$root/scripts/test-windows-install.sh" "$win_build" || rc=1
else
    echo "makensis missing (Debian package nsis): the installer is not tested" >&2
    rc=1
fi
note "done"
[ $rc -eq 0 ] || exit 1
