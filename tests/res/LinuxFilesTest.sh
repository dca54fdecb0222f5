#!/usr/bin/env bash
# The Linux files of res/ against the programs they describe: the bash completion of
# chipwright-cli knows every command and option its help shows and completes them, and the
# simulator's manual page names every option of its help.
# Usage: LinuxFilesTest.sh SOURCE_DIR CLI SIM
set -euo pipefail

source=$1 cli=$2 sim=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# shellcheck source=/dev/null
. "$source/res/linux/chipwright-cli.bash"
in_list() { local word=$1 list="$2[*]"; [[ " ${!list-} " == *" $word "* ]]; }

# Every command of the help's usage lines, and every option of each command's help, with those
# that take a value (a word after the option) among the value options.
commands=$("$cli" --help | sed -n 's/^  chipwright-cli \([a-z][a-z-]*\).*/\1/p' | sort -u)
[ -n "$commands" ] || fail "no command in chipwright-cli --help"
for command in $commands; do
    in_list "$command" _chipwright_cli_commands || fail "completion lacks the command $command"
    list=_chipwright_cli_${command//-/_}_options
    while read -r option value; do
        option=${option%%[[=]*} # --name[=VALUE] and --name=VALUE complete as --name
        in_list "$option" "$list" || fail "completion lacks $command $option"
        if [ -n "$value" ]; then
            in_list "$option" _chipwright_cli_value_options ||
                fail "completion does not know that $command $option takes a value"
        fi
    done < <("$cli" "$command" --help | sed -n '/^Options:/,/^$/s/^  \(-[^ ]*\)\( [^ ]*\)\{0,1\}$/\1\2/p')
done
for option in $("$cli" --help | sed -n 's/^  chipwright-cli \(--[a-z-]*\)$/\1/p'); do
    in_list "$option" _chipwright_cli_program_options || fail "completion lacks $option"
done

# What a TAB gives, in a folder with the sample table and a second table.
cd "$work"
cp "$source/res/data.txt" data.txt
printf '; other\nOther_One 1 4 1 1 1 2020\r\n' >other.txt
complete_line() {
    read -r -a COMP_WORDS <<<"$1"
    COMP_CWORD=${#COMP_WORDS[@]}
    [[ $1 == *" " ]] && COMP_WORDS+=("") || COMP_CWORD=$((COMP_CWORD - 1))
    COMP_WORDS[0]=$cli
    _chipwright_cli
    echo "${COMPREPLY[*]}"
}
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
echo "completion and manual pages match the programs' help"
