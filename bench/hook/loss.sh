#!/usr/bin/env bash
# How many agent events lumelo-hook delivers when many runs start at once:
# RUNS hook runs (each its own session, an `ended` event as Claude Code sends
# it) at `nice 19`, PARALLEL at a time, against a listener on a private
# session bus. Prints, for each parallelism, the events posted and heard, the
# share lost, the runs that did not exit 0, and how long the slowest run took.
#
#   bench/hook/loss.sh [runs] [build-dir] [parallel...]
#
# Builds lumelo-hook (Release) in build-bench unless a build directory is
# given; parallelism 100 and 1000 unless given.
set -euo pipefail
cd "$(dirname "$0")/../.."
. bench/lib.sh
runs=${1:-2000}
build=$(bench_build "${2:-}" lumelo-hook)
shift $(($# < 2 ? $# : 2))
levels=("$@")
[ ${#levels[@]} -gt 0 ] || levels=(100 1000)
hook=$(realpath "$build/hook/lumelo-hook")
[ -x "$hook" ] || hook=$(realpath "$build/bin/lumelo-hook")
bench_isolate
bench_private_bus

# One batch of PARALLEL runs at nice 19, each timing itself; waits for all.
batch() {
  local first=$1 count=$2 i pids=()
  for ((i = first; i < first + count; i++)); do
    (
      start=${EPOCHREALTIME/./}
      printf '{"hook_event_name":"SessionEnd","session_id":"run-%d"}' "$i" |
        nice -n 19 "$hook" claude
      status=$?
      echo "$i $status $((${EPOCHREALTIME/./} - start))" >>"$work/runs"
    ) &
    pids+=("$!")
  done
  wait "${pids[@]}"
}

echo "runs: $runs per level; $(nproc) cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
printf '%9s %7s %7s %7s %10s %12s\n' parallel posted heard lost non_zero slowest_ms
for parallel in "${levels[@]}"; do
  : >"$work/runs"
  dbus-monitor --session >"$work/heard" 2>/dev/null &
  monitor_pid=$!
  bench_pids+=("$monitor_pid")
  sleep 1
  for ((done = 0; done < runs; done += parallel)); do
    batch "$done" $((runs - done < parallel ? runs - done : parallel))
  done
  sleep 2  # what is on its way still arrives
  kill "$monitor_pid"
  wait "$monitor_pid" 2>/dev/null || true
  heard=$( (grep -o '"run-[0-9]*"' "$work/heard" || true) | sort -u | wc -l)
  awk -v parallel="$parallel" -v heard="$heard" '
    { n++; if ($2 != 0) bad++; if ($3 > slowest) slowest = $3 }
    END { printf "%9d %7d %7d %6.1f%% %10d %12.0f\n", parallel, n, heard,
                 100 * (n - heard) / n, bad, slowest / 1000 }' "$work/runs"
done
