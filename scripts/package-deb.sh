#!/usr/bin/env bash
# Builds what a Debian or Ubuntu user installs, from a fresh release build of the tree:
#   dist/chipwright_<version>_<arch>.deb      the dialog, chipwright-cli, chipwright-sim, the udev
#                                             rule, manual pages, desktop entry, AppStream metadata
#   dist/chipwright-dev_<version>_<arch>.deb  the device library, its headers, CMake package and
#                                             pkg-config file
# <version> is the CMake project's VERSION, all four numbers. Needs dpkg-dev (dpkg-shlibdeps).
# Usage: scripts/package-deb.sh [DIST_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$(realpath -m "${1:-$root/dist}")
build=$dist/build-deb

rm -rf "$build"
mkdir -p "$dist"
# Configured for /usr, so that the libraries go to Debian's multiarch folder.
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCHIPWRIGHT_TESTS=OFF -DCHIPWRIGHT_BENCH=OFF -DCHIPWRIGHT_WERROR=ON >/dev/null
ninja -C "$build" >/dev/null
(cd "$build" && cpack -G DEB -B "$dist" >/dev/null)
rm -rf "$dist/_CPack_Packages" "$build"
ls "$dist"/chipwright*.deb
