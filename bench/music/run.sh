#!/usr/bin/env bash
# Music capture figures on a private sound server (one null sink) and a
# private session bus, with user folders of its own:
#  1. the listener alone: CPU use of the audio thread (capture and analysis)
#     while a click track over a chord plays, and each beat's onBeat delivery
#     against the moment its click leaves the sink;
#  2. the running app with the music effect: each flash of the light, read
#     from the Light interface's Level property, against the same moment.
#
#   bench/music/run.sh [seconds] [build-dir]
#
# Builds lumelo and music_bench (Release) in build-bench unless a build
# directory is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
seconds=${1:-30}
build=$(bench_build "${2:-}" lumelo music_bench)
app=$(realpath "$build/bin/lumelo")
bench=$(realpath "$build/bench/music/music_bench")
bench_isolate
export PULSE_SERVER=unix:$work/runtime/pulse/native

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L module-native-protocol-unix -L "module-null-sink sink_name=bench" 2>"$work/pulse.log" &
bench_pids+=("$!")
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
bench_private_bus

echo "== listener alone, ${seconds} s of clicks every 0.5 s"
"$bench" listener "$seconds" | grep -v "^click"

echo "== app with the music effect"
bench_settings '{"isOn": true, "effect": "music", "brightness": 1.0, "speed": 1.0}'
"$app" "lumelo://effect.music" >/dev/null 2>&1 &
bench_pids+=("$!")
bench_wait_for_app
sleep 3  # past start-up; the sink settles onto the capture's short latency
"$bench" app "$seconds" | grep -v '^click'
