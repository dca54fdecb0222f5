#!/usr/bin/env bash
# The bash completion of chipwright-sim: options and fault kinds from the program's help, files
# for the options that take one, nothing for numbers.
# Usage: SimCompletionTest.sh SOURCE_DIR SIM
set -euo pipefail

source=$1 sim=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch sim.log second.log

complete() { :; } # the script's own registration line
compopt() { :; }  # only inside a real completion
# shellcheck source=/dev/null
. "$source/res/linux/chipwright-sim.bash"

# complete_line LINE: the words completed at the end of LINE, sorted, blank-separated.
complete_line() {
    read -r -a COMP_WORDS <<<"$1"
    COMP_CWORD=${#COMP_WORDS[@]}
    if [[ $1 == *" " ]]; then COMP_WORDS+=(""); else COMP_CWORD=$((COMP_CWORD - 1)); fi
    COMP_WORDS[0]=$sim
    _chipwright_sim
    printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}

declare -A cases=(
    ["chipwright-sim --pa"]="--pace-us"
    ["chipwright-sim --ports"]="--ports-conf"
    ["chipwright-sim --fault si"]="silence"
    ["chipwright-sim --fault st"]="stale stray"
    ["chipwright-sim --fault delay=5,c"]="delay=5,cmd= delay=5,count="
    ["chipwright-sim --log s"]="second.log sim.log"
    ["chipwright-sim --id-a "]=""
    ["chipwright-sim --com "]=""
)
for line in "${!cases[@]}"; do
    got=$(complete_line "$line")
    [ "$got" = "${cases[$line]}" ] || fail "'$line' completes to '$got', not '${cases[$line]}'"
done
# Every option of the help is offered after a lone dash.
all=$(complete_line "chipwright-sim -")
for option in $("$sim" --help | grep -o '^  --[a-z-]*'); do
    [[ " $all " == *" $option "* ]] || fail "'-' does not offer $option"
done
echo "chipwright-sim completion: options, fault kinds, files"
