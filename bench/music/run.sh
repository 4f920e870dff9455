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
seconds=${1:-30}
build=${2:-}
if [ -z "$build" ]; then
  build=build-bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target lumelo music_bench >/dev/null
fi
app=$(realpath "$build/bin/lumelo")
bench=$(realpath "$build/bench/music/music_bench")

work=$(mktemp -d)
pulse_pid=
bus_pid=
app_pid=
cleanup() {
  for pid in "$app_pid" "$pulse_pid" "$bus_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/config/com.quarnfield.lumelo" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=offscreen
export PULSE_SERVER=unix:$work/runtime/pulse/native

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L module-native-protocol-unix -L "module-null-sink sink_name=bench" 2>"$work/pulse.log" &
pulse_pid=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS

echo "== listener alone, ${seconds} s of clicks every 0.5 s"
"$bench" listener "$seconds" | grep -v "^click"

echo "== app with the music effect"
echo '{"isOn": true, "effect": "music", "brightness": 1.0, "speed": 1.0}' \
  >"$work/config/com.quarnfield.lumelo/defaults.json"
"$app" "lumelo://effect.music" >/dev/null 2>&1 &
app_pid=$!
for _ in $(seq 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:com.quarnfield.lumelo 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.05
done
sleep 3  # past start-up; the sink settles onto the capture's short latency
"$bench" app "$seconds" | grep -v '^click'
