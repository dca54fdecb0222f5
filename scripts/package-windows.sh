#!/usr/bin/env bash
# Builds what a Windows user downloads, from a fresh build of the tree:
#   dist/chipwright-<version>-win64.zip        chipwright.exe, chipwright-cli.exe, a sample data.txt,
#                                              README.txt, LICENSE.txt
#   dist/chipwright-<version>-win64-setup.exe  the NSIS installer
# <version> is the CMake project's VERSION, which the version resource also takes.
# Usage: scripts/package-windows.sh [DIST_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$(realpath -m "${1:-$root/dist}")
build=$dist/build-win

rm -rf "$build"
mkdir -p "$dist"
cmake -G Ninja -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCHIPWRIGHT_TESTS=OFF -DCHIPWRIGHT_BENCH=OFF \
    -DCHIPWRIGHT_WERROR=ON >/dev/null
ninja -C "$build" chipwright chipwright-cli chipwright-station chipwright-setup-helper >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package-windows.sh: no project version" >&2; exit 1; }

name=chipwright-$version-win64
stage=$dist/$name
rm -rf "$stage" "$dist/$name.zip" "$dist/$name-setup.exe"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/chipwright.exe" "$build/app/chipwright.exe"
x86_64-w64-mingw32-strip -o "$stage/chipwright-cli.exe" "$build/cli/chipwright-cli.exe"
x86_64-w64-mingw32-strip -o "$stage/chipwright-station.exe" "$build/station/chipwright-station.exe"
# Windows line ends, for Notepad; the tool reads either.
sed 's/$/\r/' res/data.txt >"$stage/data.txt"
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' res/README-windows.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
# Setup's own helper, packed into setup and its uninstaller, not into the zip.
helper=$dist/chipwright-setup-helper.exe
x86_64-w64-mingw32-strip -o "$helper" "$build/installer/chipwright-setup-helper.exe"
# The welcome and finish pages' picture, from the program's icon.
wizard=$dist/chipwright-wizard.bmp
python3 scripts/windows/wizard-bitmap.py res/icons/chipwright-128.png "$wizard"

(cd "$dist" && zip -q -X -r "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$root/res/chipwright.ico" \
    -DLICENSE="$stage/LICENSE.txt" -DHELPER="$helper" -DWIZARD_BITMAP="$wizard" \
    -DOUTFILE="$dist/$name-setup.exe" "$root/scripts/windows/chipwright.nsi"
rm -rf "$stage" "$helper" "$wizard"
echo "$dist/$name.zip"
echo "$dist/$name-setup.exe"
