#!/usr/bin/env bash
# Draws the light curve of every effect from lumelo-trace output into
# docs/effects.png (needs gnuplot with the pngcairo terminal).
# Usage: scripts/plot-effects.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
trace="$build/tools/trace/lumelo-trace"
if [ ! -x "$trace" ]; then
  echo "plot-effects: $trace not found; build the lumelo-trace target first" >&2
  exit 1
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# Each effect with something that shows how it behaves.
"$trace" --effect steady --seconds 6 --at 1:brightness=0.4 --at 2.5:brightness=0.9 \
  --at 4:brightness=0.6 --at 4.2:brightness=0.2 >"$data/steady.csv"
"$trace" --effect breathe --seconds 14 >"$data/breathe.csv"
"$trace" --effect breathe --seconds 14 --speed 2 >"$data/breathe2.csv"
"$trace" --effect pulse --seconds 6 >"$data/pulse.csv"
"$trace" --effect heartbeat --seconds 6 >"$data/heartbeat.csv"
"$trace" --effect candle --seconds 6 --seed 1 >"$data/candle.csv"
"$trace" --effect beacon --seconds 8 --brightness 0.8 >"$data/beacon.csv"
beats=()
for i in $(seq 2 15); do
  strength=$(awk -v i="$i" 'BEGIN { print (i % 4 == 0) ? 1.0 : 0.5 }')
  beats+=(--at "$(awk -v i="$i" 'BEGIN { print i * 0.4 }'):beat=$strength")
done
"$trace" --effect music --seconds 8 --at 0:loudness=0.3 --at 3:loudness=0.9 \
  --at 6.4:loudness=0 "${beats[@]}" >"$data/music.csv"
"$trace" --effect agents --seconds 12 --at 1:agents=working --at 6:agents=needsYou \
  --at 9:agents=idle >"$data/agents.csv"

gnuplot <<GNUPLOT
set terminal pngcairo size 1200,1300 font "Sans,10"
set output "docs/effects.png"
set datafile separator ","
set key off
set yrange [-0.05:1.08]
set ytics 0.25
set grid ytics xtics lc rgb "#dddddd"
set xlabel "seconds"
set ylabel "level"
set style line 1 lc rgb "#d08a00" lw 2
set style line 2 lc rgb "#7a7a7a" lw 1.5 dt 2
set multiplot layout 4,2 title "Lumelo light curves (lumelo-trace, simulated light, brightness 1 and speed 1 unless noted)"
set title "steady: brightness 1 → 0.4 (1 s) → 0.9 (2.5 s) → 0.6 (4 s) → 0.2 (4.2 s)"
plot "$data/steady.csv" every ::1 using 1:2 with lines ls 1
set title "breathe at speed 1 (solid) and speed 2 (dashed)"
plot "$data/breathe.csv" every ::1 using 1:2 with lines ls 1, \
     "$data/breathe2.csv" every ::1 using 1:2 with lines ls 2
set title "pulse"
plot "$data/pulse.csv" every ::1 using 1:2 with lines ls 1
set title "heartbeat"
plot "$data/heartbeat.csv" every ::1 using 1:2 with lines ls 1
set title "candle (seed 1)"
plot "$data/candle.csv" every ::1 using 1:2 with lines ls 1
set title "beacon at brightness 0.8"
plot "$data/beacon.csv" every ::1 using 1:2 with lines ls 1
set title "music: beats every 0.4 s (strong every fourth), loudness 0.3 → 0.9 (3 s) → 0 (6.4 s)"
plot "$data/music.csv" every ::1 using 1:2 with lines ls 1
set title "agents: idle → working (1 s) → needsYou (6 s) → idle (9 s)"
plot "$data/agents.csv" every ::1 using 1:2 with lines ls 1
unset multiplot
GNUPLOT
echo "wrote docs/effects.png"
