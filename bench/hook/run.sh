#!/usr/bin/env bash
# How long one lumelo-hook run takes to post an agent event on a session bus,
# side by side with /bin/true (the cost of starting any program) and dbus-send
# (a stock client posting the same signal). Runs interleave so that all three
# see the same machine load.
#
#   bench/hook/run.sh [runs] [build-dir]
#
# Builds lumelo-hook (Release) in build-bench unless a build directory is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-300}
build=${2:-}
if [ -z "$build" ]; then
  build=build-bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target lumelo-hook >/dev/null
fi
hook=$(realpath "$build/hook/lumelo-hook")

work=$(mktemp -d)
bus_pid=
cleanup() {
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A private bus and user directories of our own.
mkdir -p "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --fork --print-address=1 --print-pid=1 >"$work/bus.out"
export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p "$work/bus.out")
bus_pid=$(sed -n 2p "$work/bus.out")

# Every command gets the same event on standard input, as Claude Code sends it.
printf '%s' '{"hook_event_name":"PreToolUse","session_id":"bench-session"}' >"$work/event.json"

run_true() { /bin/true; }
run_hook() { "$hook" claude; }
# dbus-send cannot build variants inside a dictionary: a{ss} with the same
# strings stands in for a{sv}.
run_dbus_send() {
  dbus-send --session --type=signal /com/quarnfield/lumelo/Notifications \
    com.quarnfield.lumelo.Notifications.Posted string:com.quarnfield.lumelo.agent \
    dict:string:string:source,claude,state,working,session,bench-session
}

names=(true hook dbus_send)
labels=("/bin/true" "lumelo-hook claude" "dbus-send --type=signal")

# Microseconds of one run, from bash's own clock (no extra process).
time_one() {
  local start=${EPOCHREALTIME/./}
  "$1" <"$work/event.json"
  local end=${EPOCHREALTIME/./}
  echo $((end - start)) >>"$work/$1.times"
}

for name in "${names[@]}"; do
  for _ in 1 2 3 4 5; do "run_$name" <"$work/event.json"; done  # warm the page cache
  : >"$work/run_$name.times"
done
for ((i = 0; i < runs; i++)); do
  for name in "${names[@]}"; do time_one "run_$name"; done
done

# Nearest-rank median and 95th percentile, in milliseconds.
stats() {
  sort -n "$1" | awk '{ v[NR] = $1 } END {
    m = int((NR + 1) / 2); p = int(NR * 0.95); if (p < NR * 0.95) p++;
    printf "%9.3f %9.3f", v[m] / 1000, v[p] / 1000 }'
}

echo "runs: $runs each, interleaved; $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
printf '%-26s %9s %9s\n' command median_ms p95_ms
for i in "${!names[@]}"; do
  printf '%-26s %s\n' "${labels[$i]}" "$(stats "$work/run_${names[$i]}.times")"
done
true_median=$(sort -n "$work/run_true.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
hook_median=$(sort -n "$work/run_hook.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
awk -v h="$hook_median" -v t="$true_median" 'BEGIN { printf "hook median / true median: %.2f\n", h / t }'
