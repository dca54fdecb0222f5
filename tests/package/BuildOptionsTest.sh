#!/usr/bin/env bash
# A build without tests and benchmarks needs only what the programs need at run time: configured
# with GoogleTest, Google Benchmark and Qt Test disabled, each such find_package is never reached
# (CMake names the disabling variables as unused), and the build installs the programs and the
# library; without the dialog, the library and both programs build and install without Qt, and so
# does the device library alone.
# Usage: BuildOptionsTest.sh SOURCE_DIR CC CXX GENERATOR MAKE_PROGRAM
set -euo pipefail

source=$1 cc=$2 cxx=$3 generator=$4 make_program=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
jobs=$(($(nproc) < 6 ? $(nproc) : 6))

# configure_build NAME PACKAGES... -- OPTIONS...: configures $work/NAME with the packages
# disabled and fails unless CMake reports every one of them as never looked for.
configure_build() {
    local name=$1
    shift
    local packages=() options=()
    while [ "$1" != -- ]; do packages+=("$1"); shift; done
    shift
    options=("$@")
    local disable=()
    for package in "${packages[@]}"; do disable+=("-DCMAKE_DISABLE_FIND_PACKAGE_$package=ON"); done
    CC=$cc CXX=$cxx cmake -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" -S "$source" \
        -B "$work/$name" -DCHIPWRIGHT_TESTS=OFF -DCHIPWRIGHT_BENCH=OFF "${options[@]}" \
        "${disable[@]}" >"$work/$name.log" 2>&1 ||
        { cat "$work/$name.log"; fail "$name: configure failed"; }
    # Only find_package(<package>) reads CMAKE_DISABLE_FIND_PACKAGE_<package>.
    local unused
    unused=$(awk '/Manually-specified variables were not used/ { on = 1; next }
                  on && /^ *$/ { if (seen) on = 0; next }
                  on && /^ / { print; seen = 1; next }
                  on { on = 0 }' "$work/$name.log")
    for package in "${packages[@]}"; do
        grep -q "^ *CMAKE_DISABLE_FIND_PACKAGE_$package\$" <<<"$unused" ||
            fail "$name: find_package($package) is reached"
    done
    cmake --build "$work/$name" -j "$jobs" >"$work/$name-build.log" 2>&1 ||
        { tail -40 "$work/$name-build.log"; fail "$name: build failed"; }
    cmake --install "$work/$name" --prefix "$work/$name-prefix" >/dev/null ||
        fail "$name: install failed"
}

configure_build programs GTest GMock benchmark Qt6Test --
for file in bin/chipwright bin/chipwright-cli bin/chipwright-sim lib/libkqdevice.a \
    include/chipwright/device/DeviceLib.h share/applications/chipwright.desktop; do
    [ -e "$work/programs-prefix/$file" ] || fail "programs: the install lacks $file"
done
"$work/programs-prefix/bin/chipwright-cli" --version >/dev/null || fail "the installed CLI fails"

# A station without a desktop: the library and both programs, no Qt.
configure_build headless GTest GMock benchmark Qt6 Qt6Test -- -DCHIPWRIGHT_DIALOG=OFF
for file in bin/chipwright-cli bin/chipwright-sim lib/libkqdevice.a \
    include/chipwright/device/DeviceLib.h share/bash-completion/completions/chipwright-cli; do
    [ -e "$work/headless-prefix/$file" ] || fail "headless: the install lacks $file"
done
for file in bin/chipwright share/applications/chipwright.desktop; do
    [ ! -e "$work/headless-prefix/$file" ] || fail "headless: the install has the dialog's $file"
done
"$work/headless-prefix/bin/chipwright-cli" --version >/dev/null || fail "headless: the CLI fails"
"$work/headless-prefix/bin/chipwright-sim" --help >/dev/null || fail "headless: the simulator fails"

configure_build device GTest GMock benchmark Qt6 Qt6Test -- -DCHIPWRIGHT_DEVICE_ONLY=ON
[ -e "$work/device-prefix/lib/libkqdevice.a" ] || fail "device: the install lacks the library"
[ ! -e "$work/device-prefix/bin" ] || fail "device: a program was installed"
echo "without tests and benchmarks: no GoogleTest, Benchmark or Qt Test looked for; installs; no Qt without the dialog"
