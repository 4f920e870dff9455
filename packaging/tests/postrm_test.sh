#!/usr/bin/env bash
# The removal note appears only when some account's agent files still name
# lumelo-hook, and then lists them. The accounts come from a stand-in getent.
# Usage: postrm_test.sh POSTRM
set -euo pipefail
postrm=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

mkdir -p "$work/bin" "$work/ada" "$work/bob"
cat >"$work/bin/getent" <<GETENT
#!/bin/sh
echo "ada:x:1000:1000::$work/ada:/bin/sh"
echo "bob:x:1001:1001::$work/bob:/bin/sh"
echo "gone:x:1002:1002::$work/nobody-home:/bin/sh"
GETENT
chmod +x "$work/bin/getent"
removal() { PATH="$work/bin:$PATH" sh "$postrm" "${1:-remove}"; }
expect() {
  if [ "$2" != "$3" ]; then
    echo "$1: got '$2', wanted '$3'"
    failed=1
  fi
}
advice() { grep -c 'lumelo agents disconnect --all' <<<"$1" || true; }

# Disconnected agents: their files stay, without the hook.
mkdir -p "$work/ada/.claude" "$work/bob/.codex"
echo '{"hooks": {}}' >"$work/ada/.claude/settings.json"
echo '{"hooks": {}}' >"$work/bob/.codex/hooks.json"
expect "nothing connected" "$(removal)" ""

echo '{"hooks": {"Stop": [{"hooks": [{"command": "/usr/bin/lumelo-hook codex"}]}]}}' \
  >"$work/bob/.codex/hooks.json"
mkdir -p "$work/ada/.config/opencode/plugins"
echo 'spawn("lumelo-hook", ["opencode"])' >"$work/ada/.config/opencode/plugins/lumelo.js"
out=$(removal)
expect "two files name the hook: the advice" "$(advice "$out")" 1
grep -q "$work/bob/.codex/hooks.json" <<<"$out" || { echo "does not list bob's hooks.json"; failed=1; }
grep -q "$work/ada/.config/opencode/plugins/lumelo.js" <<<"$out" ||
  { echo "does not list ada's plug-in"; failed=1; }
grep -q "$work/ada/.claude" <<<"$out" && { echo "lists a file without the hook"; failed=1; }
expect "an upgrade says nothing" "$(removal upgrade)" ""

exit $failed
