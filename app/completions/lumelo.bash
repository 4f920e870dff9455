# bash completion for lumelo: its actions, the effect names and the agents.

_lumelo() {
    local cur=${COMP_WORDS[COMP_CWORD]} words
    case $COMP_CWORD in
        1) words="on off toggle effect brightness open feedback settings status agents light --help --version" ;;
        2)
            case ${COMP_WORDS[1]} in
                effect) words="steady breathe pulse heartbeat candle beacon music agents" ;;
                brightness) words="20 40 60 80 100" ;;
                agents) words="connect disconnect" ;;
                status) words="--json --follow" ;;
                settings) words="general agents about" ;;
                light) words="list use auto" ;;
            esac
            ;;
        3)
            if [[ ${COMP_WORDS[1]} == status ]]; then
                words="--json --follow"
            elif [[ ${COMP_WORDS[1]} == agents ]]; then
                case ${COMP_WORDS[2]} in
                    connect) words="claude codex opencode" ;;
                    disconnect) words="claude codex opencode --all" ;;
                esac
            fi
            ;;
    esac
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _lumelo lumelo
