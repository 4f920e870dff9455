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

# bench_usage LABEL SECONDS PID: CPU use of PID over SECONDS (after a 3 s
# settle) and its resident memory, printed as one line.
bench_usage() {
  local label=$1 seconds=$2 pid=$3 before after rss hz
  hz=$(getconf CLK_TCK)
  sleep 3  # past start-up
  before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  awk -v label="$label" -v t=$((after - before)) -v hz="$hz" -v s="$seconds" -v rss="$rss" \
    'BEGIN { printf "%-28s CPU %5.2f %% of one core over %d s, resident %.1f MB\n", label, 100 * t / hz / s, s, rss / 1024 }'
}
