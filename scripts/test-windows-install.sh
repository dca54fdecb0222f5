#!/usr/bin/env bash
# Tests the Windows package under wine in a prefix of its own: PATH of 1,000 to 4,000 characters
# in both modes, kept to the character; an install of the other mode refused or removed first; the
# pages on an Xvfb display (folders through Back, names whole at 96 and 144 DPI, our picture, the
# folders the uninstall keeps); then silently, once for this user and once for every user: the
# files, the Start-menu folder, the Apps & features entry, chipwright-cli through PATH; starts the
# installed program from its shortcut's working folder, and while it runs the uninstaller and
# setup refuse and change nothing; uninstalls it and checks that PATH is as before and that
# nothing is left but data.txt, the run record and chipwright.conf.
# Usage: scripts/test-windows-install.sh [WINDOWS_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win_build=$(realpath -m "${1:-$root/build-win}")
prefix=$win_build/wineprefix-install
# shellcheck source=scripts/lib/wine-env.sh
. "$root/scripts/lib/wine-env.sh"
drive=$win_build/tests/app/chipwright-drive.exe
setup_drive=$win_build/tests/installer/chipwright-setup-drive.exe

ninja -C "$win_build" chipwright-drive chipwright-setup-drive >/dev/null
"$root/scripts/package-windows.sh" "$win_build/dist" >/dev/null
setup=$(ls "$win_build"/dist/chipwright-*-win64-setup.exe)
"$wine_run" "$prefix" --init

work=$(mktemp -d)
app_pid=
xvfb_pid=
cleanup() {
    if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    wine_server "$prefix" -k
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL install: $*" >&2
    exit 1
}
users=$prefix/drive_c/users/$(id -un)
win_users="C:\\users\\$(id -un)"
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
    for f in chipwright.exe chipwright-cli.exe chipwright-station.exe README.txt LICENSE.txt \
        uninstall.exe; do
        [ -f "$programs/$f" ] || fail "$mode: no $win_programs\\$f"
    done
    cmp -s "$docs/data.txt" <(sed 's/$/\r/' res/data.txt) || fail "$mode: no sample data.txt in $docs"
    for f in Chipwright "Chipwright Station" README "Uninstall Chipwright"; do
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
    # The station starts beside the same data.txt.
    start_dir=$(WINEPREFIX=$prefix WINEDEBUG=-all /usr/lib/wine/wine64 winepath -u \
        "$(start_in "$menu/Chipwright Station.lnk")" 2>/dev/null || echo "")
    [ "$(realpath -m "$start_dir")" = "$(realpath -m "$docs")" ] ||
        fail "$mode: the station's shortcut starts in '$start_dir', not $docs"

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
    # Wine's own machine PATH.
    local machine_default='%SystemRoot%\system32;%SystemRoot%;%SystemRoot%\system32\wbem;%SystemRoot%\system32\WindowsPowershell\v1.0'
    local len before other_before value other_value
    for len in 1000 1100 4000 user-made absent; do
        case $len in
        user-made) # the folder on PATH already, in other letters and with a backslash
            value=$(made_path 1100 "$machine_default") || fail "made_path"
            value="$value;$(echo "$dir" | tr '[:lower:]' '[:upper:]')\\"
            other_value=$(made_path 1000 '%SystemRoot%\system32') || fail "made_path" ;;
        absent)
            [ "$env" = "$user_env" ] || continue
            value=none
            other_value=$machine_default ;;
        *)
            value=$(made_path "$len" '%SystemRoot%\system32;%SystemRoot%') || fail "made_path"
            other_value=$(made_path "$len" '%USERPROFILE%\bin') || fail "made_path" ;;
        esac
        set_path "$env" "$value"
        set_path "$other" "$other_value"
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
# A run that failed before may have left an install behind: start from none.
for key in 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright' \
    'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright'; do
    "$wine_run" "$prefix" reg delete "$key" /f >/dev/null 2>&1 || true
done
rm -rf "$users/AppData/Local/Programs/Chipwright" "$prefix/drive_c/Program Files/Chipwright" \
    "$prefix/drive_c/Chosen"
path_cases "this user" "" "$user_env" "$machine_env" \
    "$win_users\\AppData\\Local\\Programs\\Chipwright" \
    "$win_users\\AppData\\Local\\Programs\\Chipwright\\uninstall.exe"
path_cases "every user" "/ALLUSERS" "$machine_env" "$user_env" 'C:\Program Files\Chipwright' \
    'C:\Program Files\Chipwright\uninstall.exe'

# The other mode's install: silent setup refuses it (exit status 4) unless told to remove it
# first with /REMOVEOTHER; then there is one entry and one PATH entry, the new mode's.
other_mode() {
    local user_dir=$win_users'\AppData\Local\Programs\Chipwright'
    local user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright'
    local machine_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright'
    local machine_dir='C:\Program Files\Chipwright' rc=0 entry path_before
    path_before=$(path_value "$machine_env")
    "$wine_run" "$prefix" "$setup" /S /PATH || fail "other mode: setup for this user exited with $?"
    wine_server "$prefix" -w
    entry=$("$wine_run" "$prefix" reg query "$user_key")
    "$wine_run" "$prefix" "$setup" /S /ALLUSERS 2>"$work/refused" || rc=$?
    wine_server "$prefix" -w
    [ $rc -eq 4 ] || fail "other mode: setup for every user beside one for this user exited with $rc, not 4"
    grep -qF '/REMOVEOTHER' "$work/refused" || fail "other mode: the refusal does not name /REMOVEOTHER"
    "$wine_run" "$prefix" reg query "$machine_key" >/dev/null 2>&1 && fail "other mode: a refused setup made an entry"
    [ "$("$wine_run" "$prefix" reg query "$user_key")" = "$entry" ] || fail "other mode: a refused setup changed the entry"
    "$wine_run" "$prefix" "$setup" /S /ALLUSERS /REMOVEOTHER /PATH || fail "other mode: /REMOVEOTHER exited with $?"
    wine_server "$prefix" -w
    "$wine_run" "$prefix" reg query "$user_key" >/dev/null 2>&1 && fail "other mode: this user's entry is still there"
    [ ! -e "$users/AppData/Local/Programs/Chipwright" ] || fail "other mode: $user_dir is still there"
    [ "$(path_value "$user_env")" = none ] || fail "other mode: this user's Path is '$(path_value "$user_env")'"
    [ "$(path_value "$machine_env")" = "$path_before;$machine_dir" ] || fail "other mode: machine Path"
    "$wine_run" "$prefix" "$machine_dir\\uninstall.exe" /S || fail "other mode: uninstall exited with $?"
    wine_server "$prefix" -w
    [ "$(path_value "$machine_env")" = "$path_before" ] || fail "other mode: machine Path after uninstalling"
    echo "ok   other mode: refused silently without /REMOVEOTHER, removed first with it"
}
other_mode

# The pages, driven through their controls on an Xvfb display; the screenshots go to
# WINDOWS_BUILD_DIR/setup-pages/.
pages() {
    command -v Xvfb >/dev/null || fail "pages: no Xvfb (Debian package xvfb)"
    local shots=$win_build/setup-pages
    rm -rf "$shots"
    mkdir -p "$shots"
    exec 8>"$work/display"
    Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    exec 8>&-
    CHIPWRIGHT_WINE_DISPLAY=:$(head -n 1 "$work/display")
    export CHIPWRIGHT_WINE_DISPLAY
    local win_shots title="Chipwright $version Setup" local_dir=$users/AppData/Local
    win_shots="Z:${shots//\//\\}"
    local chosen='C:\Chosen\Program' chosen_data='C:\Chosen\Data'
    rm -rf "$prefix/drive_c/Chosen"
    # Our picture on the welcome and finish pages: the icon's red light, which the stock one lacks.
    our_picture() {
        python3 - "$1" <<'PY' || fail "pages: $(basename "$1") shows no picture of ours"
import struct, sys
data = open(sys.argv[1], "rb").read()
offset, = struct.unpack_from("<I", data, 10)
width, height = struct.unpack_from("<ii", data, 18)
stride = (width * 3 + 3) & ~3
red = 0
for y in range(abs(height)):
    for x in range(min(width, 170)):
        b, g, r = data[offset + y * stride + x * 3:offset + y * stride + x * 3 + 3]
        red += r > 200 and g < 90 and b < 90
sys.exit(0 if red >= 50 else 1)
PY
    }

    # This user, 96 DPI: every page, folders through Back and a change of mode.
    "$wine_run" "$prefix" "$setup" >/dev/null 2>&1 &
    local setup_pid=$!
    "$wine_run" "$prefix" "$setup_drive" find "$title" 30000 shot "$win_shots\\welcome.bmp" \
        click 1 page "License Agreement" 5000 click 1 page "Choose who may use Chipwright" 5000 \
        shot "$win_shots\\mode.bmp" click 1 page "Choose Components" 5000 no-hscroll 1032 \
        shot "$win_shots\\components.bmp" click 1 page "Choose Install Location" 5000 \
        set 1019 "$chosen" click 1 page "Folder for data.txt" 5000 hidden 1023 hidden 1024 \
        set 1019 "$chosen_data" shot "$win_shots\\data.bmp" \
        click 3 page "Choose Install Location" 5000 expect 1019 "$chosen" \
        click 3 click 3 page "Choose who may use Chipwright" 5000 \
        click-text "For every user of this computer (needs administrator rights; into Program Files)" \
        click-text "Only for me (no administrator rights needed; into my own programs folder)" \
        click 1 page "Choose Components" 5000 click 1 page "Choose Install Location" 5000 \
        expect 1019 "$chosen" click 1 page "Folder for data.txt" 5000 expect 1019 "$chosen_data" \
        click 1 click-text "Run Chipwright now" shot "$win_shots\\finish.bmp" click 1 \
        wait-gone 10000 || fail "pages: setup's pages (screenshots in $shots)"
    wait "$setup_pid" || fail "pages: setup exited with $?"
    wine_server "$prefix" -w
    our_picture "$shots/welcome.bmp"
    our_picture "$shots/finish.bmp"
    local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Chipwright'
    [ "$(reg_value "$key" InstallLocation)" = "$chosen" ] || fail "pages: installed in '$(reg_value "$key" InstallLocation)'"
    [ -f "$prefix/drive_c/Chosen/Data/data.txt" ] || fail "pages: no data.txt in $chosen_data"

    # The uninstaller names the real folders it keeps.
    "$wine_run" "$prefix" "$chosen\\uninstall.exe" >/dev/null 2>&1 || fail "pages: the uninstaller exited with $?"
    "$wine_run" "$prefix" "$setup_drive" find "Chipwright $version Uninstall" 30000 \
        contains 1006 "$win_users\\AppData\\Local\\Chipwright (your run record)" \
        contains 1006 "$win_users\\AppData\\Roaming\\Chipwright (chipwright.conf)" \
        contains 1006 "$chosen_data (data.txt)" shot "$win_shots\\uninstall.bmp" click 1 \
        wait-label "&Finish" 20000 shot "$win_shots\\uninstall-finish.bmp" click 1 wait-gone 10000 ||
        fail "pages: the uninstaller's pages (screenshots in $shots)"
    wine_server "$prefix" -w
    [ ! -e "$prefix/drive_c/Chosen/Program" ] || fail "pages: the uninstaller left $chosen"
    [ ! -e "$local_dir/Chipwright" ] || fail "pages: the uninstaller made the run record's folder"

    # 144 DPI: the components' names whole all the same.
    "$wine_run" "$prefix" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null
    wine_server "$prefix" -w
    "$wine_run" "$prefix" "$setup" >/dev/null 2>&1 &
    setup_pid=$!
    "$wine_run" "$prefix" "$setup_drive" find "$title" 30000 click 1 page "License Agreement" 5000 \
        click 1 page "Choose who may use Chipwright" 5000 click 1 page "Choose Components" 5000 \
        no-hscroll 1032 shot "$win_shots\\components-144dpi.bmp" ||
        fail "pages: the components page at 144 DPI (screenshots in $shots)"
    wine_server "$prefix" -k
    wait "$setup_pid" || true
    "$wine_run" "$prefix" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null
    wine_server "$prefix" -w
    unset CHIPWRIGHT_WINE_DISPLAY
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
    echo "ok   pages: folders through Back and a change of mode, names whole at 96 and 144 DPI, no space on the data page, our picture, the folders the uninstall keeps (screenshots in $shots)"
}
pages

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
