#!/usr/bin/env bash
# Installs the Debian packages that Chipwright's build, tests or demo need and this machine lacks.
# Usage: scripts/setup.sh test|run
set -euo pipefail

what=${1:-test}
# libpq-dev: chipwright-cli's forward and --db (the plant's database); postgresql: the server the
# tests start; libsqlite3-dev: the record's local index.
common=(cmake ninja-build g++ pkg-config qt6-base-dev fonts-dejavu-core libpq-dev)
test_only=(clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev
           g++-mingw-w64-x86-64 mingw-w64 wine64 fonts-wine nsis zip unzip python3 xvfb
           libxcb1-dev dpkg-dev lintian appstream desktop-file-utils chromium x11-utils procps
           shellcheck clang-format postgresql libsqlite3-dev)
case "$what" in
    test) wanted=("${common[@]}" "${test_only[@]}") ;;
    run) wanted=("${common[@]}") ;;
    *) echo "usage: $0 test|run" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq "${missing[@]}"
