# Shared by the benchmark scripts: a Release build, user folders of their own,
# a private session bus, and measuring the running app. Source it from the
# repository's root after `set -euo pipefail`.

# bench_build BUILD_DIR TARGET...: configures and builds BUILD_DIR (Release)
# when BUILD_DIR is empty, and prints the directory to use.
bench_build() {
  local build=$1
  shift
  if [ -z "$build" ]; then
    build=build-bench
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j2 --target "$@" >/dev/null
  fi
  echo "$build"
}

# bench_isolate: a temporary folder `work` with HOME, XDG_CONFIG_HOME and
# XDG_RUNTIME_DIR of its own, offscreen Qt, and a cleanup at exit that ends
# every pid named in `bench_pids` and removes the folder.
bench_pids=()
bench_isolate() {
  work=$(mktemp -d)
  trap bench_cleanup EXIT
  mkdir -p "$work/home" "$work/config/com.quarnfield.lumelo" "$work/runtime"
  chmod 700 "$work/runtime"
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
  export QT_QPA_PLATFORM=offscreen
  export LUMELO_SYSFS=$work/no-sysfs  # none of the machine's LEDs
}
bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# bench_private_bus: a session bus of our own for the rest of the script.
bench_private_bus() {
  local bus_pid
  read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -s -d ' ')
  export DBUS_SESSION_BUS_ADDRESS
  bench_pids+=("$bus_pid")
}

# bench_wait_for_app: waits until the running app owns its bus name.
bench_wait_for_app() {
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

# bench_start_app ARGS...: starts lumelo (`app`) with ARGS in the background,
# as `app_pid`, and waits until it owns its name; bench_stop_app ends it.
app_pid=
bench_start_app() {
  "$app" "$@" >/dev/null 2>&1 &
  app_pid=$!
  bench_pids+=("$app_pid")
  bench_wait_for_app
}
bench_stop_app() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
}

# bench_settings JSON: the saved settings the app starts from.
bench_settings() {
  echo "$1" >"$work/config/com.quarnfield.lumelo/defaults.json"
}

# bench_switches PID [KIND]: "tid count" lines, the context switches so far of
# each thread of PID; KIND "voluntary" counts only the switches where a thread
# went to sleep, one for each time it was woken (the default counts both).
bench_switches() {
  local task pattern=_ctxt_switches
  [ "${2:-}" = voluntary ] && pattern=^voluntary_ctxt_switches
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" -v p="$pattern" '$0 ~ p { n += $2 } END { print tid, n }' "$task/status" 2>/dev/null || true
  done
}

# bench_switches_between BEFORE AFTER: the switches from one bench_switches
# listing to a later one. Threads that ended in between are left out; new
# ones count all of theirs.
bench_switches_between() {
  awk 'FNR == NR { before[$1] = $2; next } { n += $2 - before[$1] } END { print n + 0 }' "$1" "$2"
}

# bench_run_ns PID: the time the threads of PID have run so far, in ns, as
# the scheduler counts it (threads that ended are left out).
bench_run_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'
}

# bench_usage LABEL SECONDS PID: CPU use of PID over SECONDS (after a 3 s
# settle), its wake-ups a second (voluntary context switches of all its
# threads) and its resident memory, printed as one line. The CPU is the run
# time the scheduler counts; in brackets, the kernel's tick samples
# (utime + stime), which at a few ticks a second vary by a fifth or more
# from run to run.
bench_usage() {
  local label=$1 seconds=$2 pid=$3 before after ran_before ran_after rss hz wakeups
  hz=$(getconf CLK_TCK)
  sleep 3  # past start-up
  bench_switches "$pid" voluntary >"$work/usage-switches-before"
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  ran_before=$(bench_run_ns "$pid")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  ran_after=$(bench_run_ns "$pid")
  bench_switches "$pid" voluntary >"$work/usage-switches-after"
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  wakeups=$(bench_switches_between "$work/usage-switches-before" "$work/usage-switches-after")
  awk -v label="$label" -v t=$((after - before)) -v ran=$((ran_after - ran_before)) -v hz="$hz" \
    -v s="$seconds" -v rss="$rss" -v w="$wakeups" \
    'BEGIN { printf "%-28s CPU %5.2f %% of one core (ticks %5.2f %%), %6.1f wake-ups/s over %d s, resident %.1f MB\n", label, 100 * ran / 1e9 / s, 100 * t / hz / s, w / s, s, rss / 1024 }'
}

# bench_time_command RUNS COMMAND...: runs COMMAND (after 3 runs to warm up)
# RUNS times, one after the other, and prints the median, mean and least
# wall time of one run in milliseconds.
bench_time_command() {
  python3 - "$@" <<'PY'
import statistics, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
def once():
    start = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000
for _ in range(3):
    once()
times = sorted(once() for _ in range(runs))
print(f"median {statistics.median(times):.1f} ms, mean {statistics.mean(times):.1f} ms, least {times[0]:.1f} ms over {runs} runs")
PY
}

# bench_now_ms: the monotonic-enough wall clock in milliseconds.
bench_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# bench_bus_ms: the same kind of round trip to the bus daemon alone, in ms:
# what dbus-send and the machine cost without the app.
bench_bus_ms() {
  local start
  start=$(bench_now_ms)
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetId >/dev/null 2>&1
  echo $(($(bench_now_ms) - start))
}

# bench_summary: "median N ms, max M ms over K" of the numbers on stdin.
bench_summary() {
  sort -n | awk '{ a[NR] = $1 } END { printf "median %d ms, max %d ms over %d\n", a[int((NR + 1) / 2)], a[NR], NR }'
}

# bench_answer_ms PROPERTY: how long the running app takes to answer one read
# of a Light property on the bus, in ms (dbus-send's own start included).
bench_answer_ms() {
  local start
  start=$(bench_now_ms)
  dbus-send --session --print-reply --reply-timeout=600000 --dest=com.quarnfield.lumelo \
    /com/quarnfield/lumelo org.freedesktop.DBus.Properties.Get \
    string:com.quarnfield.lumelo.Light "string:$1" >/dev/null 2>&1 || echo "no answer" >&2
  echo $(($(bench_now_ms) - start))
}
