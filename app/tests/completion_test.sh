#!/usr/bin/env bash
# The shell completions offer what `lumelo --help` lists: the actions, the
# effect names and the agents' tools.
# Usage: completion_test.sh LUMELO COMPLETIONS_FOLDER
set -euo pipefail
lumelo=$1
folder=$2
help=$("$lumelo" --help)
failed=0

# From the help: the first word of each action ("on | off" gives both), and
# the lists after "Effect:" and "(TOOL:".
actions=$(awk '/^  [a-z]/ && !/^  or:/ { sub(/^  /, ""); split($0, columns, "  "); n = split(columns[1], w, " ")
  print w[1]; for (i = 1; i < n; i++) if (w[i] == "|") print w[i + 1] }' <<<"$help" | sort -u | xargs)
effects=$(sed -n 's/.*Effect: \([a-z, ]*\)$/\1/p' <<<"$help" | tr -d ',')
tools=$(sed -n 's/.*(TOOL: \([a-z, ]*\)).*/\1/p' <<<"$help" | tr -d ',')
[ -n "$actions" ] && [ -n "$effects" ] && [ -n "$tools" ] || {
  echo "could not read the lists from lumelo --help"
  exit 1
}

complete_bash() {
  bash -c 'source "$1"; shift; COMP_WORDS=(lumelo "$@"); COMP_CWORD=$(($# )); _lumelo
    printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$folder/lumelo.bash" "$@"
}
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: offers '$2', lumelo --help lists '$3'"
    failed=1
  fi
}
sorted() { tr ' ' '\n' <<<"$1" | sort | xargs; }

expect "bash: lumelo" "$(complete_bash '' | sed 's/--help//; s/--version//' | xargs)" "$actions"
expect "bash: lumelo effect" "$(complete_bash effect '')" "$(sorted "$effects")"
expect "bash: lumelo agents connect" "$(complete_bash agents connect '')" "$(sorted "$tools")"
expect "bash: lumelo agents disconnect" "$(complete_bash agents disconnect '' | sed 's/--all//' | xargs)" \
  "$(sorted "$tools")"
for file in _lumelo lumelo.fish; do
  grep -q "$effects" "$folder/$file" || { echo "$file lacks the effects '$effects'"; failed=1; }
  grep -q "$tools" "$folder/$file" || { echo "$file lacks the tools '$tools'"; failed=1; }
done
exit $failed
