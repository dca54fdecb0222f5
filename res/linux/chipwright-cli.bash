# Bash completion of chipwright-cli: its commands, their options and the values they take.

# What is completed, as plain lists: a new command gets "NAME" in _chipwright_cli_commands and a
# list _chipwright_cli_NAME_options (dashes in NAME as _); an option that takes a value goes into
# _chipwright_cli_value_options too.
_chipwright_cli_commands=(list ping write report doctor help)
_chipwright_cli_program_options=(--help --version)
_chipwright_cli_list_options=(--json --help)
_chipwright_cli_ping_options=(--json --help)
_chipwright_cli_write_options=(--port --type --version --data --data-encoding --code --release
                               --screens --date --json -q --attempts --poll-limit --record
                               --station --operator --lot --serial --help)
_chipwright_cli_report_options=(--json --html --help)
_chipwright_cli_doctor_options=(--json --help)
_chipwright_cli_value_options=(--port --type --version --data --data-encoding --code --release
                               --screens --date --attempts --poll-limit --record --station
                               --operator --lot --serial --html)
_chipwright_cli_types=(AT89S51 AT89S52 AT89S53 AT89S8252 AT89S8253)

# The version names of the table that --data names on the line, else of ./data.txt: the first
# token of each line that is not a comment.
_chipwright_cli_version_names()
{
    local table=data.txt i
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == --data ]] && table=${COMP_WORDS[i + 1]}
    done
    [[ -f $table && -r $table ]] || return 0
    # A bounded read: a table is small, a wrong file need not be.
    head -c 1048576 -- "$table" 2>/dev/null | tr -d '\r' | awk 'NF && $1 !~ /^;/ { print $1 }'
}

# COMPREPLY := the words compgen gives, one a line: names with blanks stay whole.
_chipwright_cli_reply()
{
    mapfile -t COMPREPLY < <(compgen "$@")
}

# The COM numbers that "chipwright-cli list" shows; it opens no port.
_chipwright_cli_ports()
{
    "${COMP_WORDS[0]}" list 2>/dev/null | cut -f1
}

_chipwright_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=''
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    local command='' i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _chipwright_cli_reply -W "${_chipwright_cli_program_options[*]}" -- "$cur"
        else
            _chipwright_cli_reply -W "${_chipwright_cli_commands[*]}" -- "$cur"
        fi
        return 0
    fi
    if [[ $command == help ]]; then
        ((COMP_CWORD == i + 1)) &&
            _chipwright_cli_reply -W "${_chipwright_cli_commands[*]}" -- "$cur"
        return 0
    fi

    local value_option=''
    ((COMP_CWORD > i + 1)) && [[ " ${_chipwright_cli_value_options[*]} " == *" $prev "* ]] &&
        value_option=$prev
    case $value_option in
        --port)
            # A comma list: complete the last port of it.
            local head='' last=$cur
            [[ $cur == *,* ]] && head=${cur%,*}, last=${cur##*,}
            _chipwright_cli_reply -P "$head" -W "$(_chipwright_cli_ports)" -- "$last"
            return 0
            ;;
        --type)
            _chipwright_cli_reply -W "${_chipwright_cli_types[*]}" -- "$cur"
            return 0
            ;;
        --version)
            _chipwright_cli_reply -W "$(_chipwright_cli_version_names)" -- "$cur"
            return 0
            ;;
        --data | --html)
            compopt -o filenames 2>/dev/null
            _chipwright_cli_reply -f -- "$cur"
            return 0
            ;;
        --record)
            compopt -o filenames 2>/dev/null
            _chipwright_cli_reply -d -- "$cur"
            return 0
            ;;
        --release)
            _chipwright_cli_reply -W "3 4" -- "$cur"
            return 0
            ;;
        --screens)
            _chipwright_cli_reply -W "1 2" -- "$cur"
            return 0
            ;;
        ?*)
            return 0
            ;;
    esac

    # ping's one argument is a port.
    if [[ $command == ping && $cur != -* ]]; then
        _chipwright_cli_reply -W "$(_chipwright_cli_ports)" -- "$cur"
        return 0
    fi
    # report's arguments are record folders or files.
    if [[ $command == report && $cur != -* ]]; then
        compopt -o filenames 2>/dev/null
        _chipwright_cli_reply -f -- "$cur"
        return 0
    fi
    local list="_chipwright_cli_${command//-/_}_options[*]"
    _chipwright_cli_reply -W "${!list-}" -- "$cur"
    return 0
}
complete -F _chipwright_cli chipwright-cli
