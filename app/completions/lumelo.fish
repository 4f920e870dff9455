# fish completion for lumelo: its actions, the effect names and the agents.

function __lumelo_args_are
    set -l args (commandline -opc)[2..-1]
    test "$args" = "$argv"
end

complete -c lumelo -f
complete -c lumelo -n '__lumelo_args_are' -a on -d 'Turn Logo On'
complete -c lumelo -n '__lumelo_args_are' -a off -d 'Turn Logo Off'
complete -c lumelo -n '__lumelo_args_are' -a toggle -d 'Toggle Logo'
complete -c lumelo -n '__lumelo_args_are' -a effect -d 'Set Logo Effect'
complete -c lumelo -n '__lumelo_args_are' -a brightness -d 'Set Logo Brightness'
complete -c lumelo -n '__lumelo_args_are' -a open -d 'Open the window'
complete -c lumelo -n '__lumelo_args_are' -a feedback -d 'Open the Send Feedback window'
complete -c lumelo -n '__lumelo_args_are' -a settings -d 'Open the settings'
complete -c lumelo -n '__lumelo_args_are' -a light -d 'Show or choose the LED to drive'
complete -c lumelo -n '__lumelo_args_are' -a status -d 'Show the light for panel bars'
complete -c lumelo -n '__lumelo_args_are' -a agents -d 'Show or change the coding agents'
complete -c lumelo -n '__lumelo_args_are' -a remote -d 'Set up agents on another machine (ssh)'
complete -c lumelo -n '__lumelo_args_are' -l help -d 'Show the actions'
complete -c lumelo -n '__lumelo_args_are' -l version -d 'Show the version'
complete -c lumelo -n '__lumelo_args_are effect' -a 'steady breathe pulse heartbeat candle beacon music agents'
complete -c lumelo -n '__lumelo_args_are brightness' -a '20 40 60 80 100'
complete -c lumelo -n '__lumelo_args_are agents' -a 'connect disconnect'
complete -c lumelo -n '__lumelo_args_are settings' -a 'general agents about'
complete -c lumelo -n '__lumelo_args_are light' -a 'list use auto'
complete -c lumelo -n '__fish_seen_subcommand_from status' -a '--json --follow'
complete -c lumelo -n '__lumelo_args_are agents connect' -a 'claude codex opencode gemini qwen copilot droid kilo cursor'
complete -c lumelo -n '__lumelo_args_are agents disconnect' -a 'claude codex opencode gemini qwen copilot droid kilo cursor --all'
complete -c lumelo -n '__lumelo_args_are remote' -a 'ssh install'
complete -c lumelo -n '__lumelo_args_are remote ssh; or __lumelo_args_are remote install' -a '(__fish_print_hostnames)'
complete -c lumelo -n 'test (count (commandline -opc)) -eq 4; and __fish_seen_subcommand_from remote; and __fish_seen_subcommand_from ssh' -a '--write --remove'
complete -c lumelo -n 'test (count (commandline -opc)) -ge 4; and __fish_seen_subcommand_from remote; and __fish_seen_subcommand_from install' -a 'claude codex opencode gemini qwen copilot droid kilo cursor'
