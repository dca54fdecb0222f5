#!/usr/bin/env bash
# Builds what a Debian or Ubuntu user installs, from a fresh release build of the tree:
#   dist/chipwright_<version>-1_<arch>.deb      the dialog, chipwright-cli, chipwright-sim, the
#                                               udev rule, manual pages, desktop entry, AppStream
#   dist/chipwright-dev_<version>-1_<arch>.deb  the device library, its headers, CMake package and
#                                               pkg-config file
# <version> is the CMake project's VERSION, all four numbers; -1 the Debian revision. The build
# takes Debian's hardening flags from dpkg-buildflags, and the packages are reproducible: two
# builds of one commit give the same bytes (SOURCE_DATE_EPOCH is the changelog's date unless set).
# Needs dpkg-dev (dpkg-buildflags, dpkg-shlibdeps, dpkg-parsechangelog).
# Usage: scripts/package-deb.sh [-j JOBS] [DIST_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

jobs=$(nproc)
while getopts 'j:h' opt; do
    case $opt in
        j) jobs=$OPTARG ;;
        h) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
        *) echo "usage: $0 [-j JOBS] [DIST_DIR]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
case $jobs in
    '' | *[!0-9]* | 0) echo "$0: -j takes a number of jobs, not '$jobs'" >&2; exit 2 ;;
esac
dist=$(realpath -m "${1:-$root/dist}")
build=$dist/build-deb

: "${SOURCE_DATE_EPOCH:=$(dpkg-parsechangelog -l "$root/CHANGELOG" -S Timestamp)}"
export SOURCE_DATE_EPOCH
# Debian's flags: FORTIFY, the stack protector, relro and bind-now. CMake reads CPPFLAGS nowhere,
# so they join the compilers' flags. The build's folders leave no trace in the binaries.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
prefix_maps="-ffile-prefix-map=$root=. -ffile-prefix-map=$build=build"
export CFLAGS="$CFLAGS $CPPFLAGS $prefix_maps" CXXFLAGS="$CXXFLAGS $CPPFLAGS $prefix_maps"
export LDFLAGS

rm -rf "$build"
mkdir -p "$dist"
log=$dist/build-deb.log
# show_log STEP: the step failed; its output says why.
show_log() { cat "$log" >&2; echo "$0: $1 failed (the output above; also in $log)" >&2; exit 1; }
# Configured for /usr, so that the libraries go to Debian's multiarch folder.
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DCHIPWRIGHT_TESTS=OFF -DCHIPWRIGHT_BENCH=OFF -DCHIPWRIGHT_WERROR=ON >"$log" 2>&1 ||
    show_log configure
ninja -C "$build" -j "$jobs" >"$log" 2>&1 || show_log build
(cd "$build" && cpack -G DEB -B "$dist" >"$log" 2>&1) || show_log cpack
rm -rf "$dist/_CPack_Packages" "$build" "$log"
ls "$dist"/chipwright*.deb
