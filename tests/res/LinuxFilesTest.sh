#!/usr/bin/env bash
# shellcheck disable=SC2154 # the completion's lists come from the file it sources
# The Linux files of res/ against the programs they describe: the bash completion that the build
# makes for chipwright-cli completes every command and option of its table, with a completion
# for each kind of value (types, versions and ports in any letter case, only the ports the
# search takes and not given yet), and the simulator's manual page names every option of its
# help.
# Usage: LinuxFilesTest.sh SOURCE_DIR CLI SIM COMPLETION
set -euo pipefail

source=$1 cli=$2 sim=$3 completion=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
. "$completion"

complete_line() {
    read -r -a COMP_WORDS <<<"$1"
    COMP_CWORD=${#COMP_WORDS[@]}
    [[ $1 == *" " ]] && COMP_WORDS+=("") || COMP_CWORD=$((COMP_CWORD - 1))
    COMP_WORDS[0]=$cli
    _chipwright_cli
    echo "${COMPREPLY[*]}"
}

# Each command of the table and each of its options is offered; a value or an argument of each
# kind has its completion.
[ ${#_chipwright_cli_commands[@]} -gt 1 ] || fail "the completion lists no command"
for command in "${_chipwright_cli_commands[@]}"; do
    [ "$command" = help ] && continue
    [[ " $(complete_line "chipwright-cli ${command:0:2}") " == *" $command "* ]] ||
        fail "'chipwright-cli ${command:0:2}' does not offer $command"
    list="_chipwright_cli_${command//-/_}_options[*]"
    [ -n "${!list-}" ] || fail "the completion has no options of $command"
    for option in ${!list-}; do
        [[ " $(complete_line "chipwright-cli $command $option") " == *" $option "* ]] ||
            fail "'chipwright-cli $command $option' does not complete to itself"
    done
done
for key in "${!_chipwright_cli_values[@]}" "${!_chipwright_cli_arguments[@]}"; do
    kind=${_chipwright_cli_values[$key]-${_chipwright_cli_arguments[$key]-}}
    declare -F "_chipwright_cli_complete_$kind" >/dev/null ||
        fail "no completion for $key, a $kind"
done

# What a TAB gives, in a folder with the sample table and a second table, with a COM map of
# its own: COM1 the console, which list shows as not searched, and three searched ports whose
# adapters are not plugged in (the automatic part off: no port of the machine).
cd "$work"
cp "$source/res/data.txt" data.txt
printf '; other\nOther_One 1 4 1 1 1 2020\r\n' >other.txt
mkdir records config
export XDG_CONFIG_HOME=$work/config
mkdir config/chipwright
printf 'auto = off\nCOM1 = /dev/tty\nCOM3 = %s\nCOM4 = %s\nCOM10 = %s\n' \
    "$work/three" "$work/four" "$work/ten" >config/chipwright/ports.conf
"$cli" list 2>/dev/null | grep -q $'^COM1\t.*\tnot searched' ||
    fail "the map of the test has no COM1 that list marks not searched: $("$cli" list 2>&1)"
declare -A cases=(
    ["chipwright-cli wr"]="write"
    ["chipwright-cli "]="${_chipwright_cli_commands[*]}"
    ["chipwright-cli --v"]="--version"
    ["chipwright-cli help do"]="doctor"
    ["chipwright-cli write --ty"]="--type"
    ["chipwright-cli write --type AT89S82"]="AT89S8252 AT89S8253"
    ["chipwright-cli write --release "]="3 4"
    ["chipwright-cli write --version Bus"]="Bus_Line_Standard Bus_Line_Single"
    ["chipwright-cli write --data other.txt --version "]="Other_One"
    ["chipwright-cli write --code "]=""
    ["chipwright-cli doctor --"]="--json --help"
    ["chipwright-cli write --serials-from oth"]="other.txt"
    ["chipwright-cli write --serial "]=""
    ["chipwright-cli write --record rec"]="records"
    ["chipwright-cli report --html oth"]="other.txt"
    ["chipwright-cli report rec"]="records"
    # Types, version names and ports in any letter case, as the command takes them.
    ["chipwright-cli write --type at"]="AT89S51 AT89S52 AT89S53 AT89S8252 AT89S8253"
    ["chipwright-cli write --type At89s825"]="AT89S8252 AT89S8253"
    ["chipwright-cli write --type x"]=""
    ["chipwright-cli write --version bus_line_s"]="Bus_Line_Standard Bus_Line_Single"
    # Only the ports that list marks searched, and none given on the line already.
    ["chipwright-cli write --port "]="COM3 COM4 COM10"
    ["chipwright-cli write --port com1"]="COM10"
    ["chipwright-cli ping "]="COM3 COM4 COM10"
    ["chipwright-cli write --port COM3,"]="COM3,COM4 COM3,COM10"
    ["chipwright-cli write --port com3,COM10,"]="com3,COM10,COM4"
    ["chipwright-cli write --port COM3,COM4,COM10,"]=""
    ["chipwright-cli write --port $work/four,"]="$work/four,COM3 $work/four,COM10"
    ["chipwright-cli write --port COM4 --type AT89S52 --serial A,B --port "]="COM3 COM10"
    ["chipwright-cli trace --record rec"]="records"
    ["chipwright-cli trace --run-id "]=""
)
for line in "${!cases[@]}"; do
    got=$(complete_line "$line")
    [ "$got" = "${cases[$line]}" ] || fail "'$line' completes to '$got', not '${cases[$line]}'"
done

# The simulator's manual page names each option of its help.
man_page=$source/sim/chipwright-sim.1.in
for option in $("$sim" --help | grep -o '^  --[a-z-]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" "$man_page" ||
        fail "chipwright-sim.1 lacks $option"
done

[ "$failures" -eq 0 ] || exit 1
echo "the completion covers the command table; the manual page matches the simulator's help"
