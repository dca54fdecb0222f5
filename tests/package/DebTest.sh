#!/usr/bin/env bash
# Builds the Debian packages from the build folder with cpack, checks their version, files and
# metadata (lintian without errors, appstreamcli, desktop-file-validate), unpacks them into a
# scratch root and runs the programs, the desktop entry's launcher and an outside program of the
# -dev package from there.
# Usage: DebTest.sh BUILD_DIR SOURCE_DIR VERSION CXX
set -euo pipefail

build=$1 source=$2 version=$3 cxx=$4
work=$(mktemp -d)
dialog_pid=
cleanup() {
    if [ -n "$dialog_pid" ]; then
        kill "$dialog_pid" 2>/dev/null || true
        wait "$dialog_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev dpkg-parsechangelog:dpkg-dev lintian:lintian \
    appstreamcli:appstream desktop-file-validate:desktop-file-utils; do
    command -v "${tool%%:*}" >/dev/null ||
        fail "${tool%%:*} is missing: install ${tool#*:} (scripts/setup.sh test does)"
done

# The changelog's latest entry is this version with its Debian revision.
debian_version=$version-1
[ "$(dpkg-parsechangelog -l "$source/CHANGELOG" -S Version)" = "$debian_version" ] ||
    fail "CHANGELOG's first entry is not version $debian_version"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
programs=$work/out/chipwright_${debian_version}_amd64.deb
dev=$work/out/chipwright-dev_${debian_version}_amd64.deb
{ [ -f "$programs" ] && [ -f "$dev" ]; } ||
    fail "cpack made $(cd "$work/out" && ls ./*.deb 2>/dev/null), not the two packages of $debian_version"
for deb in "$programs" "$dev"; do
    [ "$(dpkg-deb -f "$deb" Version)" = "$debian_version" ] || fail "$deb: version is not $debian_version"
done
dpkg-deb -f "$programs" Depends | grep -q 'libqt6widgets6' ||
    fail "chipwright does not depend on Qt's libraries"

# lintian: warnings are told, errors fail.
lintian --tag-display-limit 0 "$programs" "$dev" >"$work/lintian.log" 2>&1 || true
grep -v '^W: \|^I: \|^N: \|root privileges' "$work/lintian.log" >&2 || true
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi

root=$work/root
dpkg -x "$programs" "$root"
dpkg -x "$dev" "$root"
for file in usr/bin/chipwright usr/bin/chipwright-cli usr/bin/chipwright-sim \
    usr/bin/chipwright-station usr/share/man/man1/chipwright-station.1.gz \
    usr/share/applications/chipwright-station.desktop \
    usr/share/man/man1/chipwright.1.gz usr/share/man/man1/chipwright-cli.1.gz \
    usr/share/man/man1/chipwright-sim.1.gz usr/share/applications/chipwright.desktop \
    usr/share/icons/hicolor/48x48/apps/chipwright.png usr/share/chipwright/data.txt \
    usr/share/metainfo/io.github.chipwright.chipwright.metainfo.xml \
    usr/share/bash-completion/completions/chipwright-cli \
    usr/share/bash-completion/completions/chipwright-sim usr/lib/udev/rules.d/70-chipwright.rules \
    usr/lib/systemd/system/chipwright-forward.service usr/share/chipwright/forward.conf \
    usr/share/doc/chipwright/copyright usr/share/doc/chipwright/changelog.Debian.gz \
    usr/share/doc/chipwright-dev/copyright usr/include/chipwright/device/DeviceLib.h; do
    [ -e "$root/$file" ] || fail "the packages lack /$file"
done
# The library's folder is lib/ or Debian's multiarch one, by the prefix the build was made for.
pc_file=$(find "$root/usr/lib" -name chipwright-device.pc)
{ [ -n "$pc_file" ] && [ -n "$(find "$root/usr/lib" -name ChipwrightConfig.cmake)" ]; } ||
    fail "chipwright-dev lacks the pkg-config file or the CMake package"
grep -qF "$(sed -n 's/^Permission is/Permission is/p' "$source/LICENSE")" \
    "$root/usr/share/doc/chipwright/copyright" || fail "the copyright file lacks the licence text"
for entry in chipwright chipwright-station; do
    desktop-file-validate "$root/usr/share/applications/$entry.desktop" ||
        fail "desktop-file-validate refuses the desktop entry $entry.desktop"
done
{ appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml &&
    appstreamcli validate-tree --no-net "$root"; } >"$work/appstream.log" 2>&1 ||
    { cat "$work/appstream.log"; fail "appstreamcli refuses the metadata"; }

# The programs of the package: --version of each, the simulator's help; no display for any.
for program in chipwright chipwright-station chipwright-cli chipwright-sim; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version) ||
        fail "$program --version: exit status $?"
    [ "$out" = "$program $version" ] || fail "$program --version printed: $out"
done
"$root/usr/bin/chipwright-sim" --help >"$work/sim-help" || fail "chipwright-sim --help failed"
grep -q '^Usage: chipwright-sim' "$work/sim-help" || fail "chipwright-sim --help: no usage"

# The launcher of the desktop entry: the per-user folder with the sample on the first start, the
# operator's own data.txt kept after that.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/chipwright.desktop")
[ "$exec_line" = /usr/libexec/chipwright/chipwright-desktop ] ||
    fail "the desktop entry starts $exec_line"
launcher=$root$exec_line
sample=$root/usr/share/chipwright/data.txt
home=$work/home
mkdir -p "$home"
run_launcher() { (umask 022 && env -u XDG_DATA_HOME HOME="$home" "$@" "$launcher" --version); }
[ "$(run_launcher)" = "chipwright $version" ] || fail "the launcher does not start the dialog"
folder=$home/.local/share/chipwright
cmp -s "$sample" "$folder/data.txt" || fail "the first start did not copy the sample"
[ "$(stat -c %a "$folder/data.txt")" = 644 ] ||
    fail "the copied data.txt has mode $(stat -c %a "$folder/data.txt"), not umask 022's 644"
echo "Own_Version 1 4 2 1 1 2020" >"$folder/data.txt"
run_launcher >/dev/null
[ "$(cat "$folder/data.txt")" = "Own_Version 1 4 2 1 1 2020" ] || fail "data.txt was replaced"
[ -z "$(find "$folder" -name 'data.txt.*')" ] || fail "the launcher left a copy behind"
run_launcher XDG_DATA_HOME="$work/xdg" >/dev/null
cmp -s "$sample" "$work/xdg/chipwright/data.txt" || fail "XDG_DATA_HOME is not followed"
rm "$folder/data.txt"
ln -s "$work/elsewhere.txt" "$folder/data.txt"
run_launcher XDG_DATA_HOME=relative/data >/dev/null
{ [ -L "$folder/data.txt" ] && [ ! -e "$work/elsewhere.txt" ] && [ ! -e relative ]; } ||
    fail "a relative XDG_DATA_HOME was followed, or the link data.txt was written through"
rm "$folder/data.txt"
# The station's entry starts the same launcher for the station window.
station_exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/chipwright-station.desktop")
[ "$station_exec" = /usr/libexec/chipwright/chipwright-station-desktop ] ||
    fail "the station's desktop entry starts $station_exec"
[ "$( (env -u XDG_DATA_HOME HOME="$home" "$root$station_exec" --version))" = \
    "chipwright-station $version" ] || fail "the station's launcher does not start the station"
cmp -s "$sample" "$folder/data.txt" || fail "the station's first start did not copy the sample"
rm "$folder/data.txt"

# The dialog from the menu runs in that folder (offscreen, no COM port but none).
mkdir -p "$work/config/chipwright"
printf 'auto = off\n' >"$work/config/chipwright/ports.conf"
env -u XDG_DATA_HOME HOME="$home" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state" \
    QT_QPA_PLATFORM=offscreen "$launcher" >"$work/dialog.log" 2>&1 &
dialog_pid=$!
started=
for _ in $(seq 400); do
    if [ "$(readlink "/proc/$dialog_pid/exe" 2>/dev/null)" = "$root/usr/bin/chipwright" ]; then
        started=yes
        break
    fi
    kill -0 "$dialog_pid" 2>/dev/null || { cat "$work/dialog.log"; fail "the dialog ended"; }
    sleep 0.05
done
[ -n "$started" ] || fail "the launcher did not start the package's dialog within 20 s"
[ "$(readlink "/proc/$dialog_pid/cwd")" = "$folder" ] || fail "the dialog does not run in $folder"
cmp -s "$sample" "$folder/data.txt" || fail "the dialog's folder has no data.txt"
sleep 0.3
kill -0 "$dialog_pid" 2>/dev/null || { cat "$work/dialog.log"; fail "the dialog ended"; }

# The -dev package: plain absolute paths for /usr; an outside program builds against it with
# pkg-config, its prefix moved to the scratch root.
read -r include_flag < <(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --cflags chipwright-device)
[ "$include_flag" = -I/usr/include/chipwright ] ||
    fail "chipwright-device.pc's include path is $include_flag, not /usr's"
pc=$(PKG_CONFIG_PATH=$(dirname "$pc_file") pkg-config --define-variable=prefix="$root/usr" \
    --cflags --libs chipwright-device) ||
    fail "pkg-config does not read the package's chipwright-device.pc"
# shellcheck disable=SC2086
"$cxx" -std=c++17 "$source/tests/package/consumer/Identify.cpp" $pc -o "$work/identify" ||
    fail "an outside program does not build against chipwright-dev"
echo "packages of $version: files, metadata and programs as they should be"
