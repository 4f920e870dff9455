#!/usr/bin/env bash
# A flood of command notifications against the running app (offscreen, no
# window, private session bus, user folders of its own):
#  1. RATE notifications a second for SECONDS: every 5 s the app's resident
#     memory and how long it takes to answer one property read on the bus
#     (its lag behind the flood); then the lag once the flood stopped, and
#     the peak resident memory;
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
while kill -0 "$flood_pid" 2>/dev/null; do
  sleep 5
  kill -0 "$flood_pid" 2>/dev/null || break
  printf "t=%3d s  resident %5s MB  answer %6s ms\n" $((($(bench_now_ms) - started) / 1000)) \
    "$(memory_mb "$app_pid" VmRSS)" "$(bench_answer_ms IsOn)"
done
wait "$flood_pid" || true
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
