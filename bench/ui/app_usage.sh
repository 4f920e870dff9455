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
. bench/lib.sh
seconds=${1:-60}
build=$(bench_build "${2:-}" lumelo)
app=$(realpath "$build/bin/lumelo")
bench_isolate
bench_private_bus

measure() {
  local label=$1
  shift
  bench_settings '{"isOn": true, "effect": "breathe", "brightness": 1.0, "speed": 1.0}'
  "$app" "$@" >/dev/null 2>&1 &
  local app_pid=$!
  bench_pids+=("$app_pid")
  bench_usage "$label" "$seconds" "$app_pid"
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
}

# A plain launch opens the main window (there is no tray here).
measure "main window open"
# A command URL performs the command and opens no window.
measure "every window closed" "lumelo://effect.breathe"
