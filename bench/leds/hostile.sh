#!/usr/bin/env bash
# Two LEDs no real sysfs offers, and what they do to the running app (no
# window, offscreen):
#  - an LED whose max_brightness is the widest the kernel allows (2147483647
#    unless MAX is given), breathing through a fake logind on a private system
#    bus: the app's CPU, whether it answers on the bus, and how long SIGTERM
#    takes;
#  - a FIFO in place of the LED's brightness file and no logind (so the app
#    would write the file itself): how long the app takes to start, and what
#    it says about the light.
#
#   bench/leds/hostile.sh [seconds] [build-dir]
#
# Builds lumelo and lumelo-fake-logind (Release) in build-bench unless a build
# directory is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
seconds=${1:-20}
build=$(bench_build "${2:-}" lumelo lumelo-fake-logind)
app=$(realpath "$build/bin/lumelo")
fake_logind=$(realpath "$build/testing/lumelo-fake-logind")
max=${MAX:-2147483647}
bench_isolate
bench_private_bus

led=tpacpi::lid_logo_dot
add_led() {  # ROOT BRIGHTNESS
  mkdir -p "$1/class/leds/$led"
  echo "$max" >"$1/class/leds/$led/max_brightness"
  echo "$2" >"$1/class/leds/$led/brightness"
  echo "[none] timer heartbeat" >"$1/class/leds/$led/trigger"
}

# started SECONDS: waits at most SECONDS for the app to own its bus name and
# says how long it took.
started() {
  local start=$(bench_now_ms) until=$(($(bench_now_ms) + $1 * 1000))
  while [ "$(bench_now_ms)" -lt "$until" ]; do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:com.quarnfield.lumelo 2>/dev/null | grep -q true; then
      echo "after $(($(bench_now_ms) - start)) ms"
      return
    fi
    sleep 0.02
  done
  echo "not within $1 s"
}

# light PROPERTY: the running app's answer within 2 s, or "no answer".
light() {
  dbus-send --session --print-reply=literal --reply-timeout=2000 --dest=com.quarnfield.lumelo \
    /com/quarnfield/lumelo org.freedesktop.DBus.Properties.Get \
    string:com.quarnfield.lumelo.Light "string:$1" 2>/dev/null | sed 's/^ *variant *//' || echo "no answer"
}

# stop: SIGTERM, and how long the app took to end (at most 10 s, then SIGKILL).
stop() {
  local start=$(bench_now_ms)
  kill "$app_pid"
  for _ in $(seq 500); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.02; done
  if kill -0 "$app_pid" 2>/dev/null; then
    kill -9 "$app_pid"
    echo "still running 10 s after SIGTERM: killed"
  else
    echo "ended $(($(bench_now_ms) - start)) ms after SIGTERM"
  fi
  wait "$app_pid" 2>/dev/null || true
}

# The scheduler's run time and run-queue wait of every thread, in ns: on a
# busy machine a thread that never sleeps shows as much waiting as running.
busy_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ r += $1; w += $2 } END { printf "%.0f %.0f\n", r, w }'
}

bench_settings '{"isOn": true, "effect": "breathe", "brightness": 1.0, "speed": 1.0}'

# An LED of max_brightness $max behind a fake logind.
add_led "$work/sys" "$max"
read -r system_bus system_bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
bench_pids+=("$system_bus_pid")
"$fake_logind" "$system_bus" "$work/sys" >"$work/logind.txt" &
bench_pids+=("$!")
for _ in $(seq 200); do grep -q ready "$work/logind.txt" && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS=$system_bus LUMELO_SYSFS=$work/sys "$app" lumelo://effect.breathe >/dev/null 2>&1 &
app_pid=$!
bench_pids+=("$app_pid")
echo "max_brightness $max, started: $(started 10)"
sleep 3
read -r ran_before waited_before < <(busy_ns "$app_pid")
sleep "$seconds"
read -r ran_after waited_after < <(busy_ns "$app_pid")
awk -v ran=$((ran_after - ran_before)) -v waited=$((waited_after - waited_before)) -v s="$seconds" \
  'BEGIN { printf "max_brightness, breathe:        CPU %.2f %% of one core, running or waiting to run %.0f %% of the time, over %d s\n", 100 * ran / 1e9 / s, 100 * (ran + waited) / 1e9 / s, s }'
echo "max_brightness, IsHardware:     $(light IsHardware)"
echo "max_brightness, LED writes:     $(grep -vc ready "$work/logind.txt")"
echo "max_brightness, quit:           $(stop)"

# A FIFO for brightness, no logind on the system bus.
add_led "$work/fifo" "$max"
rm "$work/fifo/class/leds/$led/brightness"
mkfifo "$work/fifo/class/leds/$led/brightness"
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-system-bus LUMELO_SYSFS=$work/fifo \
  "$app" lumelo://effect.breathe >/dev/null 2>&1 &
app_pid=$!
bench_pids+=("$app_pid")
echo "FIFO brightness, started:       $(started 10)"
echo "FIFO brightness, LedProblem:    $(light LedProblem)"
echo "FIFO brightness, quit:          $(stop)"
