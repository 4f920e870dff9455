# bash completion for lumelo: its actions, the effect names, the agents and
# the hosts of `lumelo remote`.

_lumelo() {
    local cur=${COMP_WORDS[COMP_CWORD]} words
    case $COMP_CWORD in
        1) words="on off toggle effect brightness open feedback settings status agents light remote --help --version" ;;
        2)
            case ${COMP_WORDS[1]} in
                effect) words="steady breathe pulse heartbeat candle beacon music agents" ;;
                brightness) words="20 40 60 80 100" ;;
                agents) words="connect disconnect" ;;
                status) words="--json --follow" ;;
                settings) words="general agents about" ;;
                light) words="list use auto" ;;
                remote) words="ssh install" ;;
            esac
            ;;
        3)
            if [[ ${COMP_WORDS[1]} == status ]]; then
                words="--json --follow"
            elif [[ ${COMP_WORDS[1]} == agents ]]; then
                case ${COMP_WORDS[2]} in
                    connect) words="claude codex opencode gemini qwen copilot droid kilo cursor" ;;
                    disconnect) words="claude codex opencode gemini qwen copilot droid kilo cursor --all" ;;
                esac
            elif [[ ${COMP_WORDS[1]} == remote ]]; then
                COMPREPLY=($(compgen -A hostname -- "$cur"))
                return
            fi
            ;;
        *)
            if [[ ${COMP_WORDS[1]} == remote && ${COMP_WORDS[2]} == ssh && $COMP_CWORD == 4 ]]; then
                words="--write --remove"
            elif [[ ${COMP_WORDS[1]} == remote && ${COMP_WORDS[2]} == install ]]; then
                words="claude codex opencode"
            fi
            ;;
    esac
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
}
complete -F _lumelo lumelo
