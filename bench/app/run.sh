#!/usr/bin/env bash
# The running application without any window: CPU use while the light
# breathes and while it rests on a steady glow, resident memory, and the time
# from `lumelo on` until the Light interface on the bus reports the light on.
# Offscreen, on a private session bus, with user folders of its own.
#
#   bench/app/run.sh [seconds] [build-dir]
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
monitor_pid=
cleanup() {
  for pid in "$monitor_pid" "$app_pid" "$bus_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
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

# Starts the app for a command URL (so it opens no window) and waits for its name.
start_app() {
  "$app" "$1" >/dev/null 2>&1 &
  app_pid=$!
  for _ in $(seq 200); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:com.quarnfield.lumelo 2>/dev/null | grep -q true; then
      return
    fi
    sleep 0.05
  done
  echo "lumelo did not start" >&2
  exit 1
}

stop_app() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

measure() {
  local label=$1 effect=$2
  echo "{\"isOn\": true, \"effect\": \"$effect\", \"brightness\": 1.0, \"speed\": 1.0}" \
    >"$work/config/com.quarnfield.lumelo/defaults.json"
  start_app "lumelo://effect.$effect"
  sleep 3  # past start-up
  local before after rss
  before=$(cpu_ticks "$app_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$app_pid")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$app_pid/status")
  stop_app
  awk -v label="$label" -v t=$((after - before)) -v hz="$ticks_per_s" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%-22s CPU %5.2f %% of one core over %d s, resident %.1f MB\n", label, 100 * t / hz / s, s, rss / 1024 }'
}

measure "breathe, no window" breathe
measure "steady, no window" steady

# `lumelo on` until PropertiesChanged carries IsOn true, as the bus delivers it.
echo '{"isOn": false, "effect": "steady"}' >"$work/config/com.quarnfield.lumelo/defaults.json"
start_app "lumelo://off"
dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/com/quarnfield/lumelo'" \
  >"$work/monitor.txt" 2>/dev/null &
monitor_pid=$!
sleep 1
runs=20
for _ in $(seq $runs); do
  date +%s.%N >>"$work/starts.txt"
  "$app" on
  for _ in $(seq 400); do
    [ "$(grep -c 'string "IsOn"' "$work/monitor.txt")" -ge "$(wc -l <"$work/starts.txt" | awk '{print 2 * $1 - 1}')" ] && break
    sleep 0.005
  done
  "$app" off
  for _ in $(seq 400); do
    [ "$(grep -c 'string "IsOn"' "$work/monitor.txt")" -ge "$(wc -l <"$work/starts.txt" | awk '{print 2 * $1}')" ] && break
    sleep 0.005
  done
done
kill "$monitor_pid"
monitor_pid=
stop_app
# Pair each start with the signal time of the next "IsOn true".
awk '
  FNR == NR { starts[++n] = $1; next }
  /^signal time=/ { split($2, parts, "="); when = parts[2] }
  /string "IsOn"/ { want = 1; next }
  want && /boolean true/ { ons[++m] = when; want = 0; next }
  want && /boolean false/ { want = 0 }
  END { for (i = 1; i <= n && i <= m; ++i) printf "%.2f\n", (ons[i] - starts[i]) * 1000 }
' "$work/starts.txt" "$work/monitor.txt" | sort -n | awk '
  { v[NR] = $1; sum += $1 }
  END { printf "lumelo on -> IsOn      median %.1f ms, mean %.1f ms, max %.1f ms over %d runs\n", v[int((NR + 1) / 2)], sum / NR, v[NR], NR }'
