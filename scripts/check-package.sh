#!/usr/bin/env bash
# Checks Lumelo's Debian package the way a distribution would, then installs
# it on this machine, tries the installed programs and removes it again.
# Usage: scripts/check-package.sh [PACKAGE.deb] (apt-get runs through sudo
# when you are not root).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
scripts/install-deps.sh --packaging >/dev/null

deb=${1:-$(ls build-release/lumelo_*.deb)}
deb=$(realpath "$deb")
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
apt() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }

work=$(mktemp -d)
installed=0
cleanup() {
  # A failed check does not leave the package installed.
  if [ "$installed" = 1 ] && dpkg -s lumelo >/dev/null 2>&1; then apt purge lumelo >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "check-package: $*" >&2
  exit 1
}
step() { echo "== $*"; }

step "lintian $(basename "$deb")"
status=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" -eq 0 ] || fail "lintian reports errors"

dpkg-deb -x "$deb" "$work/root"
step "desktop entries"
for entry in "$work"/root/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1) || fail "$(basename "$entry"): $out"
  [ -z "$out" ] || fail "$(basename "$entry"): $out"
  echo "$(basename "$entry"): valid"
done

step "metainfo"
for metainfo in "$work"/root/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net --explain "$metainfo" || fail "$(basename "$metainfo") is not valid"
  # Its screenshots are the pictures in docs/.
  for shot in $(sed -n 's|.*<image>.*/\([^/<]*\)</image>.*|\1|p' "$metainfo"); do
    [ -f "docs/$shot" ] || fail "$(basename "$metainfo") shows $shot, which docs/ does not have"
  done
done

step "manual pages"
for page in "$work"/root/usr/share/man/man*/*; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  echo "$(basename "$page"): no warnings"
done
for program in "$work"/root/usr/bin/*; do
  [ -f "$work/root/usr/share/man/man1/$(basename "$program").1.gz" ] ||
    fail "$(basename "$program") has no manual page"
done

step "apt-get install $(basename "$deb")"
installed=1
apt install --reinstall --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "installing failed"; }
files=$(dpkg -L lumelo)

step "installed programs"
# A clean environment: no session bus, a home of its own.
mkdir -p "$work/home"
run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" "$@"
}
run lumelo --help | grep -q '^Usage: lumelo' || fail "lumelo --help"
version=$(dpkg-deb -f "$deb" Version)
for program in "$work"/root/usr/bin/*; do
  name=$(basename "$program")
  run "/usr/bin/$name" --version | grep -q "^$name ${version%%-*}" || fail "$name --version"
done
echo '{"hook_event_name":"Stop","session_id":"s1"}' | run lumelo-hook claude >"$work/hook.out" 2>&1 ||
  fail "lumelo-hook exited with $?"
[ ! -s "$work/hook.out" ] || fail "lumelo-hook printed: $(cat "$work/hook.out")"
run lumelo agents connect claude >/dev/null || fail "lumelo agents connect claude"
python3 - "$work/home/.claude/settings.json" <<'EOF' || fail "the hook entry does not name /usr/bin/lumelo-hook"
import json, sys
settings = json.load(open(sys.argv[1]))
commands = {h["command"] for groups in settings["hooks"].values() for g in groups for h in g["hooks"]}
sys.exit(commands != {"'/usr/bin/lumelo-hook' claude"})
EOF
run lumelo agents disconnect --all >/dev/null || fail "lumelo agents disconnect --all"
! grep -q lumelo-hook "$work/home/.claude/settings.json" || fail "disconnect --all left a hook entry"
completion=$(run bash -c 'source /usr/share/bash-completion/completions/lumelo
  COMP_WORDS=(lumelo effect c); COMP_CWORD=2; _lumelo; echo "${COMPREPLY[*]}"')
[ "$completion" = candle ] || fail "bash completion of 'lumelo effect c' gave '$completion'"
icon=$(sed -n 's/^Icon=//p' /usr/share/applications/com.quarnfield.lumelo.desktop)
ls /usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null 2>&1 || fail "no icon $icon in the hicolor theme"
echo "lumelo --help, every program's --version, lumelo-hook without a bus, agents connect and disconnect --all, completion, icon: ok"

step "apt-get purge lumelo"
apt purge lumelo >"$work/remove.log" 2>&1 ||
  { cat "$work/remove.log"; fail "removing failed"; }
# The removal note comes only while some account's agent files name
# lumelo-hook (packaging/tests/postrm_test.sh checks it); the home used above
# belongs to no account.
while read -r path; do
  if [ -d "$path" ]; then
    # A folder may stay only while it holds something or another package owns it.
    if [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
      fail "left behind: $path"
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "left behind: $path"
  fi
done <<<"$files"
echo "nothing of the package is left behind"

echo "check-package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) passed in $((SECONDS - started)) s"
