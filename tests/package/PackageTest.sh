#!/usr/bin/env bash
# Installs the device library into a temporary prefix, builds an outside program against it with
# CMake and with pkg-config, and runs both against the simulator on a COM port of the test's own.
# Usage: PackageTest.sh BUILD_DIR SOURCE_DIR SIM CXX GENERATOR MAKE_PROGRAM [SANITIZE]
set -euo pipefail

build=$1 source=$2 sim=$3 cxx=$4 generator=$5 make_program=$6 sanitize=${7:-}
# shellcheck source=scripts/lib/sim.sh
. "$source/scripts/lib/sim.sh"
work=$(mktemp -d)
trap 'sim_stop; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component device >/dev/null

# The installed headers are exactly device/DeviceLib.h and what it includes, directly or not.
closure() {
    local todo=(device/DeviceLib.h) seen=() header
    while [ ${#todo[@]} -gt 0 ]; do
        header=${todo[0]}
        todo=("${todo[@]:1}")
        case " ${seen[*]} " in *" $header "*) continue ;; esac
        seen+=("$header")
        while read -r included; do
            todo+=("$included")
        done < <(sed -n 's/^[ \t]*#[ \t]*include[ \t]*"\([^"]*\)".*/\1/p' "$source/$header")
    done
    printf '%s\n' "${seen[@]}" | sort
}
expected=$(closure)
installed=$(cd "$prefix/include/chipwright" && find . -type f | sed 's|^\./||' | sort)
[ "$expected" = "$installed" ] ||
    fail "installed headers differ from what DeviceLib.h includes:
$(diff <(echo "$expected") <(echo "$installed") || true)"
# Each installed header compiles alone and includes only installed headers: no header of the
# tree that stayed behind, and on Linux no system header either (its names would be at global
# scope too).
include=$prefix/include/chipwright
: >"$work/empty.cpp"
headers_of() { "$cxx" -std=c++17 -fsyntax-only -H -I"$include" "$1" 2>"$work/h.log" &&
    sed -n 's/^\.\.* //p' "$work/h.log" | sort -u; }
headers_of "$work/empty.cpp" >"$work/empty.headers"
while read -r header; do
    printf '#include "%s"\n' "$header" >"$work/alone.cpp"
    got=$(headers_of "$work/alone.cpp") ||
        { cat "$work/h.log"; fail "the installed $header does not compile alone"; }
    others=$(comm -23 <(echo "$got") "$work/empty.headers" | grep -v "^$include/" || true)
    [ -z "$others" ] || fail "the installed $header includes what is not installed with it:
$others"
done < <(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
[ ! -e "$prefix/bin" ] || fail "the device component installs bin/"
# Of share/ only its licence and changelog.
others=$(cd "$prefix" && { find share -type f 2>/dev/null | grep -v '^share/doc/chipwright-dev/' || true; })
[ -z "$others" ] || fail "the device component installs $others"
config=$(find "$prefix" -name ChipwrightConfig.cmake)
pc_file=$(find "$prefix" -name chipwright-device.pc)
if [ -z "$config" ] || [ -z "$pc_file" ]; then
    fail "no CMake package configuration or pkg-config file"
fi
# Nothing installed points back into the trees it was built from.
if grep -rlF -e "$source" -e "$build" "$prefix/include" "$(dirname "$config")" "$pc_file"; then
    fail "installed files name the source or build tree"
fi

# The whole install still carries the application with its desktop entry and icons.
cmake --install "$build" --prefix "$work/all" >/dev/null
for file in bin/chipwright share/applications/chipwright.desktop \
    share/icons/hicolor/48x48/apps/chipwright.png include/chipwright/device/DeviceLib.h; do
    [ -e "$work/all/$file" ] || fail "the full install lacks $file"
done

# The desktop entry starts the launcher of the prefix it was installed to.
grep -qxF "Exec=$work/all/libexec/chipwright/chipwright-desktop" \
    "$work/all/share/applications/chipwright.desktop" ||
    fail "the desktop entry does not start the installed launcher"

# Each component installs exactly its files, and together they are the whole install: a rule
# without a component would be in neither.
files_in() { (cd "$1" && find . -type f | sed 's|^\./||' | sort); }
declare -A component_files=(
    [dialog]="bin/chipwright libexec/chipwright/chipwright-desktop
              share/applications/chipwright.desktop share/chipwright/data.txt
              share/icons/hicolor/16x16/apps/chipwright.png share/icons/hicolor/32x32/apps/chipwright.png
              share/icons/hicolor/48x48/apps/chipwright.png share/icons/hicolor/128x128/apps/chipwright.png
              share/metainfo/io.github.chipwright.chipwright.metainfo.xml share/man/man1/chipwright.1.gz"
    [station]="bin/chipwright-station libexec/chipwright/chipwright-station-desktop
               share/applications/chipwright-station.desktop share/man/man1/chipwright-station.1.gz"
    [cli]="bin/chipwright-cli share/man/man1/chipwright-cli.1.gz
           share/bash-completion/completions/chipwright-cli
           lib/systemd/system/chipwright-forward.service share/chipwright/forward.conf"
    [sim]="bin/chipwright-sim share/man/man1/chipwright-sim.1.gz
           share/bash-completion/completions/chipwright-sim"
    [common]="lib/udev/rules.d/70-chipwright.rules share/doc/chipwright/copyright
              share/doc/chipwright/changelog.Debian.gz"
)
union=$(files_in "$prefix")
for component in dialog station cli sim common; do
    cmake --install "$build" --prefix "$work/$component" --component "$component" >/dev/null
    got=$(files_in "$work/$component")
    expected=$(tr -s ' \n' '\n' <<<"${component_files[$component]}" | sed '/^$/d' | sort)
    [ "$got" = "$expected" ] || fail "the $component component installs:
$got
instead of:
$expected"
    union=$(printf '%s\n%s\n' "$union" "$got" | sort)
done
[ "$union" = "$(files_in "$work/all")" ] ||
    fail "the components do not make up the whole install:
$(diff <(echo "$union") <(files_in "$work/all") || true)"

flags=()
if [ -n "$sanitize" ]; then
    flags=(-fsanitize="$sanitize")
fi

# With CMake: find_package(Chipwright CONFIG COMPONENTS device) and Chipwright::device.
cmake -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_CXX_FLAGS="${flags[*]}" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCHIPWRIGHT_GLOBAL_SCOPE_DOC="$source/docs/device-library.md" \
    -S "$source/tests/package/consumer" -B "$work/consumer" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the outside program does not configure"; }
cmake --build "$work/consumer" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the outside program does not build"; }
# With pkg-config.
pc=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags --libs chipwright-device) ||
    fail "pkg-config does not read chipwright-device.pc"
# shellcheck disable=SC2086
"$cxx" -std=c++17 "${flags[@]}" "$source/tests/package/consumer/Identify.cpp" $pc \
    -o "$work/identify-pc" || fail "the outside program does not build with pkg-config"

# The simulator as COM9 of a ports.conf of the test's own; no automatic part, no real port.
sim_com_map "$work/config"
sim_start "$work/sim.log" --ports-conf "$sim_conf" --com 9 --id-a 1234 --id-b 00AB

for program in "$work/consumer/identify" "$work/identify-pc"; do
    out=$("$program" 9) || fail "$program: $out"
    [ "$out" = "COM9 1234 00AB" ] || fail "$program printed: $out"
    # COM8 is not mapped: a failure with its reason, not a crash.
    if out=$("$program" 8); then fail "$program found a programmer on COM8"; fi
    case "$out" in
        "COM8 failed: DV_OK / "*"COM8 is not mapped to a device"*) ;;
        *) fail "$program on COM8 printed: $out" ;;
    esac
done
echo "installed device library: CMake package and pkg-config programs identify the simulator"
