#!/usr/bin/env bash
# The desktop widget at rest and on a reload: CPU use and wake-ups of an idle
# lumelo-widgets, its resident memory (small and medium), and the time from a
# reload request to the widget painted anew. Offscreen, on a private session
# bus, with user folders of its own.
#
#   bench/widgets/run.sh [seconds] [build-dir]
#
# Builds lumelo-widgets and widget_reload_bench (Release) in build-bench unless
# a build directory is given.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
seconds=${1:-60}
build=$(bench_build "${2:-}" lumelo-widgets widget_reload_bench)
widgets=$(realpath "$build/bin/lumelo-widgets")
reload_bench=$(realpath "$build/bench/widgets/widget_reload_bench")
bench_isolate
bench_private_bus
bench_settings '{"isOn": true, "effect": "breathe", "brightness": 0.6, "speed": 1.0}'

# Context switches so far of each thread of PID ("tid count" lines): each is
# a wake-up.
switches() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" '/_ctxt_switches/ { n += $2 } END { print tid, n }' "$task/status"
  done
}

for family in small medium; do
  "$widgets" "$family" >/dev/null 2>&1 &
  pid=$!
  bench_pids+=("$pid")
  sleep 3
  switches "$pid" >"$work/before"
  bench_usage "lumelo-widgets $family, idle" "$seconds" "$pid"
  switches "$pid" >"$work/after"
  # Threads that ended in between are left out; new ones count all of theirs.
  awk -v s=$((seconds + 3)) 'FNR == NR { before[$1] = $2; next } { n += $2 - before[$1] }
    END { printf "  wake-ups of its threads over the last %d s: %d\n", s, n }' "$work/before" "$work/after"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done

"$reload_bench"
