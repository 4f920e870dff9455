#!/usr/bin/env bash
# A flood of command notifications against the running app (offscreen, no
# window, private session bus, user folders of its own):
#  1. RATE notifications a second for SECONDS: about once a second how long
#     the app takes to answer one property read on the bus (its lag behind
#     the flood) and, beside it, a round trip to the bus daemon alone (what
#     dbus-send and the loaded machine cost anyway); every 5 s a line with
#     the app's resident memory; then both summed up over the flood, the lag
#     once the flood stopped, and the peak resident memory;
#  2. a second flood with SIGTERM half way: the time from the signal to the
#     process gone (the light handed back on the way).
#
#   bench/flood/run.sh [rate] [seconds] [build-dir] [lumelo]
#
# Builds lumelo and command_flood (Release) in build-bench unless a build
# directory is given; LUMELO, when given, is the program measured.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
rate=${1:-30000}
seconds=${2:-60}
build=$(bench_build "${3:-}" lumelo command_flood)
app=$(realpath "${4:-$build/bin/lumelo}")
flood=$(realpath "$build/bench/flood/command_flood")
bench_isolate
bench_private_bus

alive() { [ -e "/proc/$1" ] && ! grep -q '^State:.*zombie' "/proc/$1/status"; }
memory_mb() { awk -v key="$2:" '$1 == key {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }

bench_settings '{"isOn": true, "effect": "steady", "brightness": 1.0, "speed": 1.0}'

echo "== $rate notifications a second for $seconds s"
bench_start_app "lumelo://effect.steady"
"$flood" "$rate" "$seconds" >"$work/posted" &
flood_pid=$!
bench_pids+=("$flood_pid")
started=$(bench_now_ms)
: >"$work/answers"
: >"$work/bus"
sample=0
while sleep 1 && kill -0 "$flood_pid" 2>/dev/null; do
  answer=$(bench_answer_ms IsOn)
  echo "$answer" >>"$work/answers"
  kill -0 "$flood_pid" 2>/dev/null || break
  bus=$(bench_bus_ms)
  echo "$bus" >>"$work/bus"
  if [ $((++sample % 5)) -eq 0 ]; then
    printf "t=%3d s  resident %5s MB  answer %6s ms  (the bus alone %s ms)\n" \
      $((($(bench_now_ms) - started) / 1000)) "$(memory_mb "$app_pid" VmRSS)" "$answer" "$bus"
  fi
done
wait "$flood_pid" || true
echo "answers during the flood: $(bench_summary <"$work/answers")"
echo "the bus alone meanwhile:  $(bench_summary <"$work/bus")"
printf "posted %s; after the flood: answer %s ms, peak resident %s MB\n" "$(cat "$work/posted")" \
  "$(bench_answer_ms IsOn)" "$(memory_mb "$app_pid" VmHWM)"
bench_stop_app

echo "== SIGTERM during a flood of $rate a second"
bench_start_app "lumelo://effect.steady"
"$flood" "$rate" 20 >/dev/null &
flood_pid=$!
bench_pids+=("$flood_pid")
sleep 10
signalled=$(bench_now_ms)
kill -TERM "$app_pid"
while alive "$app_pid" && [ $(($(bench_now_ms) - signalled)) -lt 600000 ]; do
  sleep 0.01
done
printf "from SIGTERM to gone: %s ms\n" $(($(bench_now_ms) - signalled))
kill "$flood_pid" 2>/dev/null || true
