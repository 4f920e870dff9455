#!/usr/bin/env bash
# The real light's cost: CPU of the running app while the light breathes on
# the simulated light and on an LED (a fake sysfs tree, written through a fake
# logind on a private system bus), and the LED writes a second while the light
# moves and while it rests on a steady glow. No window, offscreen.
#
#   bench/leds/run.sh [seconds] [build-dir]
#
# Builds lumelo and lumelo-fake-logind (Release) in build-bench unless a build
# directory is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
seconds=${1:-60}
build=$(bench_build "${2:-}" lumelo lumelo-fake-logind)
app=$(realpath "$build/bin/lumelo")
fake_logind=$(realpath "$build/testing/lumelo-fake-logind")
bench_isolate
bench_private_bus

led=tpacpi::lid_logo_dot
mkdir -p "$work/sys/class/leds/$led" "$work/nosys/class/leds"
echo 255 >"$work/sys/class/leds/$led/max_brightness"
echo 255 >"$work/sys/class/leds/$led/brightness"
echo "[none] timer heartbeat" >"$work/sys/class/leds/$led/trigger"

read -r system_bus system_bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
bench_pids+=("$system_bus_pid")
export DBUS_SYSTEM_BUS_ADDRESS=$system_bus
"$fake_logind" "$system_bus" "$work/sys" >"$work/logind.txt" &
bench_pids+=("$!")
for _ in $(seq 200); do grep -q ready "$work/logind.txt" && break; sleep 0.05; done

# The app for a command URL (so it opens no window) on the sysfs root $1.
start_app() {
  LUMELO_SYSFS=$1 bench_start_app "lumelo://effect.$2"
}

# writes FROM TO: the fake logind's calls between its own times FROM and TO,
# as writes a second on average and in the busiest second.
writes() {
  awk -v from="$1" -v to="$2" '
    $1 >= from && $1 < to { n++; per[int($1 - from)]++ }
    END { for (s in per) if (per[s] > most) most = per[s]
          printf "%.1f a second on average, %d in the busiest second", n / (to - from), most }' \
    "$work/logind.txt"
}
clock() { tail -n 1 "$work/logind.txt" | awk '{print $1 + 0}'; }

bench_settings '{"isOn": true, "effect": "breathe", "brightness": 1.0, "speed": 1.0}'
start_app "$work/nosys" breathe
bench_usage "breathe, simulated light" "$seconds" "$app_pid"
bench_stop_app

start_app "$work/sys" breathe
sleep 1
from=$(clock)
bench_usage "breathe, LED" "$seconds" "$app_pid"
to=$(clock)
echo "LED writes while breathing:  $(writes "$from" "$to")"
"$app" effect steady
sleep 3
before=$(wc -l <"$work/logind.txt")
sleep 10
after=$(wc -l <"$work/logind.txt")
echo "LED writes while steady:     $((after - before)) in 10 s"
bench_stop_app
echo "LED after quitting:          $(cat "$work/sys/class/leds/$led/brightness") of 255"
