#!/usr/bin/env bash
# Installs the Windows package silently under wine in a prefix of its own, once for this user and
# once for every user: the files, the Start-menu folder, the Apps & features entry, chipwright-cli
# through PATH; starts the installed program from its shortcut's working folder, and while it runs
# the uninstaller and setup refuse and change nothing; uninstalls it and
# checks that PATH is as before and that nothing is left but data.txt, the run record and
# chipwright.conf.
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
    [ -n "$size" ] && [ $((size)) -gt 100 ] || fail "$mode: EstimatedSize is '$size'"
    reg_value "$env" Path | tr ';' '\n' | grep -qxF "$win_programs" || fail "$mode: not on PATH"

    local start_dir
    start_dir=$(WINEPREFIX=$prefix WINEDEBUG=-all /usr/lib/wine/wine64 winepath -u \
        "$(start_in "$menu/Chipwright.lnk")" 2>/dev/null || echo "")
    [ "$(realpath -m "$start_dir")" = "$(realpath -m "$docs")" ] ||
        fail "$mode: the shortcut starts in '$start_dir', not $docs"

    # The installed program, started where the shortcut starts it, shows row 0 of that data.txt.
    (cd "$start_dir" && "$wine_run" "$prefix" "$win_programs\\chipwright.exe") >"$work/app.out" 2>&1 &
    app_pid=$!
    "$wine_run" "$prefix" "$drive" find 30000 wait-text 1000 1204 10000 ||
        fail "$mode: the installed program did not show data.txt's first row"

    # While it runs, the uninstaller (waited for with _?=) and a second setup refuse, silently
    # with exit status 3 and a word on standard error, and change nothing.
    files >"$work/running"
    local entry_running path_running rc
    entry_running=$("$wine_run" "$prefix" reg query "$key")
    path_running=$(path_value "$env")
    # No wine_server -w here: the program runs on.
    rc=0
    # _?= takes the rest of the line as it stands, unquoted: through a batch file.
    printf '@"%s\\uninstall.exe" /S _?=%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$win_programs" \
        "$win_programs" >"$work/uninstall.bat"
    "$wine_run" "$prefix" cmd /c "Z:${work//\//\\}\\uninstall.bat" 2>"$work/refused" || rc=$?
    [ $rc -eq 3 ] || fail "$mode: the uninstaller exited with $rc while the program runs, not 3"
    grep -qF 'close it and run this again' "$work/refused" || fail "$mode: the refused uninstaller said nothing"
    rc=0
    # shellcheck disable=SC2086
    "$wine_run" "$prefix" "$setup" /S $options 2>"$work/refused" || rc=$?
    [ $rc -eq 3 ] || fail "$mode: setup exited with $rc while the program runs, not 3"
    grep -qF 'close it and run this again' "$work/refused" || fail "$mode: the refused setup said nothing"
    files | diff "$work/running" - >"$work/diff" || fail "$mode: a refused run changed files: $(cat "$work/diff")"
    [ "$("$wine_run" "$prefix" reg query "$key")" = "$entry_running" ] || fail "$mode: a refused run changed the entry"
    [ "$(path_value "$env")" = "$path_running" ] || fail "$mode: a refused run changed PATH"
    "$wine_run" "$prefix" "$drive" find 1000 close wait-gone 10000 || fail "$mode: the program did not close"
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
    echo "ok   $mode: install, start from the shortcut's folder, setup and uninstall refused while it runs, chipwright-cli on PATH, uninstall ($(basename "$setup"))"
}

# path_value KEY: the Path value as "TYPE DATA" to the character, or "none".
path_value() {
    local out
    if out=$("$wine_run" "$prefix" reg query "$1" /v Path 2>/dev/null); then
        printf '%s' "$out" | tr -d '\r' | sed -n 's/^    Path    \(REG_[A-Z_]*\)    /\1 /p'
    else
        echo none
    fi
}
# set_path KEY none|DATA: deletes Path, or sets it as REG_EXPAND_SZ.
set_path() {
    if [ "$2" = none ]; then
        "$wine_run" "$prefix" reg delete "$1" /v Path /f >/dev/null 2>&1 || true
    else
        "$wine_run" "$prefix" reg add "$1" /v Path /t REG_EXPAND_SZ /d "$2" /f >/dev/null
    fi
}
# made_path LENGTH FIRST: a PATH of exactly LENGTH characters, FIRST then folders under
# %SystemRoot% and in Program Files, as a machine with many tools has.
made_path() {
    python3 - "$1" "$2" <<'PY'
import sys
length, text, n = int(sys.argv[1]), sys.argv[2], 0
while len(text) < length - 40:
    n += 1
    text += ";%SystemRoot%\\Tools" + str(n) if n % 2 else ";C:\\Program Files\\Vendor " + str(n) + "\\bin"
text += ";C:\\" + "x" * (length - len(text) - 4)
assert len(text) == length
print(text)
PY
}

# PATH in both modes: values longer than setup's own strings, %SystemRoot% entries kept
# unexpanded and the type kept; a second install adds nothing; an entry the user made is left; the
# uninstall gives back each value to the character, and takes away a Path that setup made.
path_cases() {
    local mode=$1 option=$2 env=$3 other=$4 dir=$5 uninstall=$6
    local machine_default len before other_before
    machine_default=$("$wine_run" "$prefix" reg query "$machine_env" /v Path | tr -d '\r' |
        sed -n 's/^    Path    REG_EXPAND_SZ    //p')
    [ -n "$machine_default" ] || fail "no machine Path in the new prefix"
    for len in 1000 1100 4000 user-made absent; do
        case $len in
        user-made) # the folder on PATH already, in other letters and with a backslash
            set_path "$env" "$(made_path 1100 "$machine_default");$(echo "$dir" | tr '[:lower:]' '[:upper:]')\\"
            set_path "$other" "$(made_path 1000 '%SystemRoot%\system32')" ;;
        absent)
            [ "$env" = "$user_env" ] || continue
            set_path "$env" none
            set_path "$other" "$machine_default" ;;
        *)
            set_path "$env" "$(made_path "$len" '%SystemRoot%\system32;%SystemRoot%')"
            set_path "$other" "$(made_path "$len" '%USERPROFILE%\bin')" ;;
        esac
        before=$(path_value "$env")
        other_before=$(path_value "$other")
        "$wine_run" "$prefix" "$setup" /S ${option:+"$option"} /PATH || fail "$mode, PATH $len: setup exited with $?"
        wine_server "$prefix" -w
        local want=$before
        case $len in
        user-made) ;;
        absent) want="REG_EXPAND_SZ $dir" ;;
        *) want="$before;$dir" ;;
        esac
        [ "$(path_value "$env")" = "$want" ] ||
            fail "$mode, PATH $len: after setup Path is '$(path_value "$env" | tail -c 200)'"
        "$wine_run" "$prefix" "$setup" /S ${option:+"$option"} /PATH || fail "$mode, PATH $len: second setup exited with $?"
        wine_server "$prefix" -w
        [ "$(path_value "$env")" = "$want" ] || fail "$mode, PATH $len: a second setup changed Path"
        [ "$(path_value "$other")" = "$other_before" ] || fail "$mode, PATH $len: setup changed the other Path"
        "$wine_run" "$prefix" "$uninstall" /S || fail "$mode, PATH $len: uninstall exited with $?"
        wine_server "$prefix" -w
        [ "$(path_value "$env")" = "$before" ] ||
            fail "$mode, PATH $len: after uninstalling Path is '$(path_value "$env" | tail -c 200)', was '$(echo "$before" | tail -c 200)'"
        [ "$(path_value "$other")" = "$other_before" ] || fail "$mode, PATH $len: uninstalling changed the other Path"
    done
    set_path "$user_env" none
    set_path "$machine_env" "$machine_default"
    wine_server "$prefix" -w
    echo "ok   $mode: PATH of 1,000, 1,100 and 4,000 characters, one the user made, none: install, again, uninstall"
}
path_cases "this user" "" "$user_env" "$machine_env" \
    'C:\users\'"$(id -un)"'\AppData\Local\Programs\Chipwright' \
    'C:\users\'"$(id -un)"'\AppData\Local\Programs\Chipwright\uninstall.exe'
path_cases "every user" "/ALLUSERS" "$machine_env" "$user_env" 'C:\Program Files\Chipwright' \
    'C:\Program Files\Chipwright\uninstall.exe'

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
