#!/usr/bin/env bash
# Installs the Windows package silently under wine in a prefix of its own, starts the installed
# program from its Start-menu shortcut's working folder, uninstalls it, and checks that nothing is
# left but the operator's data.txt.
# Usage: scripts/test-windows-install.sh [WINDOWS_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win_build=$(realpath -m "${1:-$root/build-win}")
prefix=$win_build/wineprefix-install
# shellcheck source=scripts/wine-env.sh
. "$root/scripts/wine-env.sh"
drive=$win_build/tests/win32/chipwright-drive.exe

ninja -C "$win_build" chipwright-drive >/dev/null
"$root/scripts/package-windows.sh" "$win_build/dist" >/dev/null
setup=$(ls "$win_build"/dist/chipwright-*-win64-setup.exe)
"$wine_run" "$prefix" --init

work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    wine_server "$prefix" -k
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL install: $*" >&2
    exit 1
}
users=$prefix/drive_c/users/$(id -un)
docs=$users/Documents/Chipwright
programs="$prefix/drive_c/Program Files/Chipwright"
menu="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright'
[ ! -L "$users/Documents" ] || fail "Documents is a link out of the prefix"
# A run that failed before left its files behind: start from none.
rm -rf "$docs" "$programs" "$menu/Chipwright.lnk"
"$wine_run" "$prefix" reg delete "$key" /f >/dev/null 2>&1 || true
wine_server "$prefix" -w

files() { (cd "$prefix/drive_c" && find . -type f ! -path './users/*/AppData/Local/Temp/*' | sort); }
files >"$work/before"

"$wine_run" "$prefix" "$setup" /S || fail "setup /S exited with $?"
wine_server "$prefix" -w
for f in chipwright.exe chipwright-cli.exe README.txt uninstall.exe; do
    [ -f "$programs/$f" ] || fail "no Program Files\\Chipwright\\$f"
done
cmp -s "$docs/data.txt" <(sed 's/$/\r/' res/data.txt) || fail "no sample data.txt in Documents\\Chipwright"
[ -f "$menu/Chipwright.lnk" ] || fail "no Start-menu shortcut"
"$wine_run" "$prefix" reg query "$key" /v UninstallString >/dev/null || fail "no uninstall entry"

# The shortcut's working folder (its WORKING_DIR string), as a path of this machine.
start_in=$(python3 - "$menu/Chipwright.lnk" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags, = struct.unpack_from("<I", data, 0x14)
pos = 0x4C
if flags & 0x01:  # HasLinkTargetIDList
    size, = struct.unpack_from("<H", data, pos)
    pos += 2 + size
if flags & 0x02:  # HasLinkInfo
    size, = struct.unpack_from("<I", data, pos)
    pos += size
unicode = flags & 0x80
for bit in (0x04, 0x08, 0x10):  # name, relative path, working folder
    if not flags & bit:
        continue
    count, = struct.unpack_from("<H", data, pos)
    pos += 2
    width = 2 if unicode else 1
    text = data[pos:pos + count * width].decode("utf-16-le" if unicode else "latin-1")
    pos += count * width
    if bit == 0x10:
        print(text.rstrip("\0"))
PY
)
[ -n "$start_in" ] || fail "the shortcut has no working folder"
start_dir=$(WINEPREFIX=$prefix WINEDEBUG=-all /usr/lib/wine/wine64 winepath -u "$start_in" 2>/dev/null ||
    echo "")
[ "$(realpath -m "$start_dir")" = "$(realpath -m "$docs")" ] ||
    fail "the shortcut starts in $start_in, not Documents\\Chipwright"

# The installed program, started where the shortcut starts it, shows row 0 of that data.txt.
(cd "$start_dir" && "$wine_run" "$prefix" 'C:\Program Files\Chipwright\chipwright.exe') \
    >"$work/app.out" 2>&1 &
app_pid=$!
"$wine_run" "$prefix" "$drive" find 30000 wait-text 1000 1204 10000 close wait-gone 10000 ||
    fail "the installed program did not show data.txt's first row"
wait "$app_pid" || fail "the installed program exited with $?"
app_pid=

# The installed command starts on its own (linked statically, like the program).
"$wine_run" "$prefix" 'C:\Program Files\Chipwright\chipwright-cli.exe' --help >"$work/cli.out" 2>&1 ||
    fail "the installed chipwright-cli.exe --help exited with $?"
grep -q '^Usage:' "$work/cli.out" || fail "the installed chipwright-cli.exe printed no usage"

# The uninstaller runs on from a copy in the temporary folder: wait for every process of wine.
"$wine_run" "$prefix" 'C:\Program Files\Chipwright\uninstall.exe' /S || fail "uninstall /S failed"
wine_server "$prefix" -w
"$wine_run" "$prefix" reg query "$key" >/dev/null 2>&1 && fail "the uninstall entry is still there"
for f in chipwright.exe chipwright-cli.exe; do
    [ ! -e "$programs/$f" ] || fail "uninstalling left Program Files\\Chipwright\\$f"
done
files >"$work/after"
if ! diff <( (cat "$work/before"; echo "./users/$(id -un)/Documents/Chipwright/data.txt") | sort) \
    "$work/after" >"$work/diff"; then
    fail "uninstalling left other files than data.txt: $(cat "$work/diff")"
fi
echo "ok   install, start from the shortcut's folder, uninstall ($(basename "$setup"))"
