#!/usr/bin/env bash
# The running application without any window: CPU use, wake-ups and resident
# memory while the light breathes, rests on a steady glow, shows idle agents,
# is off, and follows music that is silent (a null sink of a private sound
# server); then the time of one action (`lumelo toggle` against `gdbus call`
# with the same request) and from `lumelo on` until the Light interface on the
# bus reports the light on. Offscreen, on a private session bus, with user
# folders of its own.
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

# A sound server playing nothing, for the music effect.
export PULSE_SERVER=unix:$work/runtime/pulse-native
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=yes \
  -L "module-native-protocol-unix socket=$work/runtime/pulse-native" \
  -L "module-null-sink sink_name=silence" >/dev/null 2>&1 &
bench_pids+=("$!")
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

measure() {
  local label=$1 settings=$2
  bench_settings "$settings"
  # A command URL, so that no window opens.
  bench_start_app "lumelo://brightness.100"
  bench_usage "$label" "$seconds" "$app_pid"
  bench_stop_app
}

measure "steady" '{"isOn": true, "effect": "steady", "brightness": 1.0, "speed": 1.0}'
measure "agents, all idle" '{"isOn": true, "effect": "agents", "brightness": 1.0, "speed": 1.0}'
measure "breathe" '{"isOn": true, "effect": "breathe", "brightness": 1.0, "speed": 1.0}'
measure "music, silence" '{"isOn": true, "effect": "music", "brightness": 1.0, "speed": 1.0}'
# Off: started for a command that keeps it off.
bench_settings '{"isOn": false, "effect": "steady", "brightness": 1.0, "speed": 1.0}'
bench_start_app "lumelo://off"
bench_usage "off" "$seconds" "$app_pid"

# One action as a whole process, against the same request sent by gdbus.
echo "lumelo toggle:               $(bench_time_command 30 "$app" toggle)"
echo "gdbus call (toggle):         $(bench_time_command 30 gdbus call --session \
  -d com.quarnfield.lumelo -o /com/quarnfield/lumelo \
  -m org.freedesktop.Application.ActivateAction toggle '[]' '{}')"
bench_stop_app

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
  END { printf "lumelo on -> IsOn            median %.1f ms, mean %.1f ms, max %.1f ms over %d runs\n", v[int((NR + 1) / 2)], sum / NR, v[NR], NR }'
