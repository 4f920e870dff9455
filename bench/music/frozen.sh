#!/usr/bin/env bash
# The app against a frozen sound server (SIGSTOP): how long it takes to
# answer on the bus while the music effect is switched on and off, and how
# long a launch on the music effect takes to claim its bus name. Private
# sound server (one null sink), private session bus, user folders of its own.
#
#   bench/music/frozen.sh [rounds] [build-dir] [lumelo]
#
# Builds lumelo (Release) in build-bench unless a build directory is given;
# LUMELO, when given, is the program measured.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
rounds=${1:-20}
build=$(bench_build "${2:-}" lumelo)
app=$(realpath "${3:-$build/bin/lumelo}")
bench_isolate
export PULSE_SERVER=unix:$work/runtime/pulse/native
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L module-native-protocol-unix -L "module-null-sink sink_name=bench" 2>"$work/pulse.log" &
pulse_pid=$!
bench_pids+=("$pulse_pid")
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
bench_private_bus


echo "== the bus alone (dbus-send's own cost), 10 round trips"
for _ in $(seq 10); do bench_bus_ms; done | bench_summary
bench_settings '{"isOn": true, "effect": "music", "brightness": 1.0, "speed": 1.0}'
bench_start_app "lumelo://effect.music"
sleep 1
kill -STOP "$pulse_pid"
echo "== the sound server stopped; the effect switched $rounds times between steady and music"
for i in $(seq "$rounds"); do
  if [ $((i % 2)) -eq 1 ]; then effect=steady; else effect=music; fi
  "$app" effect "$effect" >/dev/null 2>&1
  sleep 0.2
  bench_answer_ms Effect
done | bench_summary
echo "== plain bus answers for 5 s after switching to music"
"$app" effect music >/dev/null 2>&1
for _ in $(seq 25); do bench_answer_ms Effect; sleep 0.2; done | bench_summary
bench_stop_app

echo "== a launch on the music effect while the sound server is stopped"
start=$(bench_now_ms)
bench_start_app "lumelo://effect.music"
echo "name claimed after $(($(bench_now_ms) - start)) ms"
bench_stop_app
kill -CONT "$pulse_pid"
