# Bash completion of chipwright-sim: its options, fault kinds and files. The options and kinds
# come from the program's own --help, so that a new option needs no change here.

# The words of chipwright-sim --help: its options ("  --name") or its fault kinds ("      kind").
_chipwright_sim_help_words()
{
    local pattern=$1
    "${COMP_WORDS[0]}" --help 2>/dev/null | sed -n "s/$pattern/\\1/p"
}

_chipwright_sim()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=''
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --ports-conf | --log)
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        --fault)
            # A kind, then cmd=, after= and count= after a comma.
            local kinds
            kinds=$(_chipwright_sim_help_words '^      \([a-z-]*\).*')
            if [[ $cur == *,* ]]; then
                local head=${cur%,*}
                mapfile -t COMPREPLY < <(compgen -P "$head," -W "cmd= after= count=" -- "${cur##*,}")
            else
                mapfile -t COMPREPLY < <(compgen -W "$kinds" -- "$cur")
            fi
            compopt -o nospace 2>/dev/null
            return 0
            ;;
        --id-a | --id-b | --busy | --busy-polls | --outcome | --frame-gap | --pace-us | \
            --random-faults | --seed | --com)
            return 0
            ;;
    esac
    if [[ $cur == -* || -z $cur ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_chipwright_sim_help_words '^  \(--[a-z-]*\).*')" -- "$cur")
    fi
}
complete -F _chipwright_sim chipwright-sim
