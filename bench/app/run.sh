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
. bench/lib.sh
seconds=${1:-60}
build=$(bench_build "${2:-}" lumelo)
app=$(realpath "$build/bin/lumelo")
bench_isolate
bench_private_bus

measure() {
  local label=$1 effect=$2
  bench_settings "{\"isOn\": true, \"effect\": \"$effect\", \"brightness\": 1.0, \"speed\": 1.0}"
  bench_start_app "lumelo://effect.$effect"
  bench_usage "$label" "$seconds" "$app_pid"
  bench_stop_app
}

measure "breathe, no window" breathe
measure "steady, no window" steady

# `lumelo on` until PropertiesChanged carries IsOn true, as the bus delivers it.
bench_settings '{"isOn": false, "effect": "steady"}'
bench_start_app "lumelo://off"
dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',path='/com/quarnfield/lumelo'" \
  >"$work/monitor.txt" 2>/dev/null &
monitor_pid=$!
bench_pids+=("$monitor_pid")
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
bench_stop_app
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
