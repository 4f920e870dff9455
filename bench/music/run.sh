#!/usr/bin/env bash
# Music capture figures on a private sound server (one null sink) and a
# private session bus, with user folders of its own:
#  1. the listener alone: CPU use of the audio thread (capture and analysis)
#     while a click track over a chord plays, and each beat's onBeat delivery
#     against the moment its click leaves the sink (is heard); then the same
#     on known tracks from the beat accuracy corpus (below);
#  2. the running app with the music effect: each flash of the light, read
#     from the Light interface's Level property (where its rise starts, the
#     rise's midpoint and its peak), against the moment the beat is heard:
#     first on the click track, then on known tracks from the beat accuracy
#     corpus (bench/accuracy/run.py beats), whose beat grids are exact.
#
#   bench/music/run.sh [seconds] [build-dir]
#
# Builds lumelo and music_bench (Release) in build-bench unless a build
# directory is given. MUSIC_BENCH_TRACKS names the corpus tracks played
# (words of their names, separated by commas).
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
seconds=${1:-30}
build=$(bench_build "${2:-}" lumelo music_bench)
app=$(realpath "$build/bin/lumelo")
bench=$(realpath "$build/bench/music/music_bench")
bench_isolate
export PULSE_SERVER=unix:$work/runtime/pulse/native

# Known tracks: the kick over an off-beat bass line 6 dB under it, and a
# straight four on the floor with snare, hats, bass and pad.
tracks=()
IFS=, read -r -a names <<<"${MUSIC_BENCH_TRACKS:-kick-led 128,straight 124}"
for name in "${names[@]}"; do
  while read -r wav beats title; do
    tracks+=("$wav|$beats|$title")
  done < <(bench/accuracy/run.py beats --keep "$work/tracks" --tracks-only --only "$name" \
             --seconds "$seconds")
done

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L module-native-protocol-unix -L "module-null-sink sink_name=bench" 2>"$work/pulse.log" &
bench_pids+=("$!")
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
bench_private_bus

echo "== listener alone, ${seconds} s of clicks every 0.5 s"
"$bench" listener "$seconds" | grep -v "^click"
for track in "${tracks[@]}"; do
  IFS='|' read -r wav beats title <<<"$track"
  echo "-- $title (beats from 5 s on)"
  "$bench" listener "$seconds" "$wav" "$beats" | grep -v '^click'
done

echo "== app with the music effect"
bench_settings '{"isOn": true, "effect": "music", "brightness": 1.0, "speed": 1.0}'
"$app" "lumelo://effect.music" >/dev/null 2>&1 &
bench_pids+=("$!")
bench_wait_for_app
sleep 3  # past start-up; the sink settles onto the capture's short latency
echo "-- clicks every 0.5 s"
"$bench" app "$seconds" | grep -v '^click'
for track in "${tracks[@]}"; do
  IFS='|' read -r wav beats title <<<"$track"
  echo "-- $title (beats from 5 s on)"
  "$bench" app "$seconds" "$wav" "$beats" | grep -v '^click'
  sleep 1
done
