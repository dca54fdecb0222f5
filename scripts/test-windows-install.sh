#!/usr/bin/env bash
# Installs the Windows package silently under wine in a prefix of its own, once for this user and
# once for every user: the files, the Start-menu folder, the Apps & features entry, chipwright-cli
# through PATH; starts the installed program from its shortcut's working folder; uninstalls it and
# checks that PATH is as before and that nothing is left but data.txt, the run record and
# chipwright.conf.
# Usage: scripts/test-windows-install.sh [WINDOWS_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win_build=$(realpath -m "${1:-$root/build-win}")
prefix=$win_build/wineprefix-install
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
drive=$win_build/tests/app/chipwright-drive.exe

ninja -C "$win_build" chipwright-drive >/dev/null
"$root/scripts/package-windows.sh" "$win_build/dist" >/dev/null
setup=$(ls "$win_build"/dist/chipwright-*-win64-setup.exe)
"$wine_run" "$prefix" --init

work=$(mktemp -d)
app_pid=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    wine_server "$prefix" -k
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL install: $*" >&2
    exit 1
}
users=$prefix/drive_c/users/$(id -un)
[ ! -L "$users/Documents" ] || fail "Documents is a link out of the prefix"
version=$(basename "$setup" | sed -n 's/^chipwright-\(.*\)-win64-setup\.exe$/\1/p')
record_dir=$users/AppData/Local/Chipwright
conf_dir=$users/AppData/Roaming/Chipwright
user_env='HKCU\Environment'
machine_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

reg_value() { # KEY NAME: the value's data, empty when there is none
    { "$wine_run" "$prefix" reg query "$1" /v "$2" 2>/dev/null || true; } | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
files() { (cd "$prefix/drive_c" && find . -type f ! -path './users/*/AppData/Local/Temp/*' | sort); }

# The shortcut's working folder (its WORKING_DIR string).
start_in() {
    python3 - "$1" <<'PY'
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
}

# check_mode NAME SETUP_OPTIONS PROGRAMS_DIR WIN_PROGRAMS_DIR MENU_DIR DOCS_DIR KEY ENV_KEY
check_mode() {
    local mode=$1 options=$2 programs=$3 win_programs=$4 menu=$5 docs=$6 key=$7 env=$8
    # A run that failed before left its files behind: start from none.
    rm -rf "$docs" "$programs" "$menu" "$record_dir" "$conf_dir"
    "$wine_run" "$prefix" reg delete "$key" /f >/dev/null 2>&1 || true
    wine_server "$prefix" -w
    local path_before
    path_before=$(reg_value "$env" Path)
    files >"$work/before"

    # shellcheck disable=SC2086
    "$wine_run" "$prefix" "$setup" /S $options || fail "$mode: setup /S exited with $?"
    wine_server "$prefix" -w
    local f
    for f in chipwright.exe chipwright-cli.exe README.txt LICENSE.txt uninstall.exe; do
        [ -f "$programs/$f" ] || fail "$mode: no $win_programs\\$f"
    done
    cmp -s "$docs/data.txt" <(sed 's/$/\r/' res/data.txt) || fail "$mode: no sample data.txt in $docs"
    for f in Chipwright README "Uninstall Chipwright"; do
        [ -f "$menu/$f.lnk" ] || fail "$mode: no Start-menu shortcut Chipwright\\$f"
    done
    [ "$(reg_value "$key" DisplayVersion)" = "$version" ] || fail "$mode: DisplayVersion is not $version"
    [ "$(reg_value "$key" Publisher)" = "Chipwright developers" ] || fail "$mode: no Publisher"
    [ "$(reg_value "$key" DisplayIcon)" = "$win_programs\\chipwright.exe,0" ] || fail "$mode: no DisplayIcon"
    [ "$(reg_value "$key" InstallLocation)" = "$win_programs" ] || fail "$mode: InstallLocation"
    [ "$(reg_value "$key" QuietUninstallString)" = "\"$win_programs\\uninstall.exe\" /S" ] ||
        fail "$mode: no QuietUninstallString"
    local size
    size=$(reg_value "$key" EstimatedSize)
    if [ -z "$size" ] || [ $((size)) -le 100 ]; then fail "$mode: EstimatedSize is '$size'"; fi
    reg_value "$env" Path | tr ';' '\n' | grep -qxF "$win_programs" || fail "$mode: not on PATH"

    local start_dir
    start_dir=$(WINEPREFIX=$prefix WINEDEBUG=-all /usr/lib/wine/wine64 winepath -u \
        "$(start_in "$menu/Chipwright.lnk")" 2>/dev/null || echo "")
    [ "$(realpath -m "$start_dir")" = "$(realpath -m "$docs")" ] ||
        fail "$mode: the shortcut starts in '$start_dir', not $docs"

    # The installed program, started where the shortcut starts it, shows row 0 of that data.txt.
    (cd "$start_dir" && "$wine_run" "$prefix" "$win_programs\\chipwright.exe") >"$work/app.out" 2>&1 &
    app_pid=$!
    "$wine_run" "$prefix" "$drive" find 30000 wait-text 1000 1204 10000 close wait-gone 10000 ||
        fail "$mode: the installed program did not show data.txt's first row"
    wait "$app_pid" || fail "$mode: the installed program exited with $?"
    app_pid=

    # The command, by its bare name through PATH, from another folder (linked statically).
    if (cd "$work" && "$wine_run" "$prefix" cmd /c chipwright-cli --version) >"$work/cli.out" 2>&1; then
        grep -qF "$version" "$work/cli.out" || fail "$mode: chipwright-cli --version does not name $version"
    else
        # A build without --version: its help, through PATH all the same.
        (cd "$work" && "$wine_run" "$prefix" cmd /c chipwright-cli --help) >"$work/cli.out" 2>&1 ||
            fail "$mode: chipwright-cli through PATH exited with $?"
        grep -q '^Usage:' "$work/cli.out" || fail "$mode: chipwright-cli through PATH printed no usage"
        echo "note $mode: chipwright-cli has no --version; ran --help through PATH"
    fi

    # What the operator made meanwhile: a run record and settings.
    mkdir -p "$record_dir" "$conf_dir"
    echo "run" >"$record_dir/runs-2026-12.csv"
    echo "exclude = COM6" >"$conf_dir/chipwright.conf"

    # The uninstaller runs on from a copy in the temporary folder: wait for every process of wine.
    "$wine_run" "$prefix" "$win_programs\\uninstall.exe" /S || fail "$mode: uninstall /S failed"
    wine_server "$prefix" -w
    "$wine_run" "$prefix" reg query "$key" >/dev/null 2>&1 && fail "$mode: the uninstall entry is still there"
    [ ! -e "$programs" ] || fail "$mode: uninstalling left $win_programs"
    [ ! -e "$menu" ] || fail "$mode: uninstalling left the Start-menu folder"
    [ "$(reg_value "$env" Path)" = "$path_before" ] ||
        fail "$mode: PATH is '$(reg_value "$env" Path)', was '$path_before'"
    files >"$work/after"
    local kept
    kept=$(for f in "$docs/data.txt" "$record_dir/runs-2026-12.csv" "$conf_dir/chipwright.conf"; do
        echo "./${f#"$prefix/drive_c/"}"
    done)
    if ! diff <( (cat "$work/before"; echo "$kept") | sort) "$work/after" >"$work/diff"; then
        fail "$mode: uninstalling left other files than data.txt, the record and chipwright.conf: $(cat "$work/diff")"
    fi
    rm -rf "$record_dir" "$conf_dir"
    echo "ok   $mode: install, start from the shortcut's folder, chipwright-cli on PATH, uninstall ($(basename "$setup"))"
}

# shellcheck disable=SC1003 # a Windows path ends in a backslash, not an escaped quote
check_mode "this user" "/PATH" "$users/AppData/Local/Programs/Chipwright" \
    'C:\users\'"$(id -un)"'\AppData\Local\Programs\Chipwright' \
    "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Chipwright" \
    "$users/Documents/Chipwright" \
    'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright' "$user_env"
check_mode "every user" "/ALLUSERS /PATH" "$prefix/drive_c/Program Files/Chipwright" \
    'C:\Program Files\Chipwright' \
    "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Chipwright" \
    "$prefix/drive_c/users/Public/Documents/Chipwright" \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright' "$machine_env"
