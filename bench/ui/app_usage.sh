#!/usr/bin/env bash
# CPU use and resident memory of the running application while the light
# breathes: once with the main window open, once with every window closed.
# Offscreen, on a private session bus, with user directories of its own.
#
#   bench/ui/app_usage.sh [seconds] [build-dir]
#
# Builds lumelo (Release) in build-bench unless a build directory is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${2:-}
if [ -z "$build" ]; then
  build=build-bench
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target lumelo >/dev/null
fi
app=$(realpath "$build/bin/lumelo")

work=$(mktemp -d)
bus_pid=
app_pid=
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$bus_pid" ]; then kill "$bus_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home" "$work/config/com.quarnfield.lumelo" "$work/runtime"
chmod 700 "$work/runtime"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export QT_QPA_PLATFORM=offscreen
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
export DBUS_SESSION_BUS_ADDRESS

ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

measure() {
  local label=$1
  shift
  echo '{"isOn": true, "effect": "breathe", "brightness": 1.0, "speed": 1.0}' \
    >"$work/config/com.quarnfield.lumelo/defaults.json"
  "$app" "$@" >/dev/null 2>&1 &
  app_pid=$!
  sleep 3  # past start-up
  local before after rss
  before=$(cpu_ticks "$app_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$app_pid")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$app_pid/status")
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
  awk -v label="$label" -v t=$((after - before)) -v hz="$ticks_per_s" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%-28s CPU %5.2f %% of one core over %d s, resident %.1f MB\n", label, 100 * t / hz / s, s, rss / 1024 }'
}

# A plain launch opens the main window (there is no tray here).
measure "main window open"
# A command URL performs the command and opens no window.
measure "every window closed" "lumelo://effect.breathe"
