#!/usr/bin/env python3
"""Hook on another machine -> Lumelo's light, over a loopback SSH forward.

Starts a private sshd on 127.0.0.1 (as the remote-ssh test does), a private
session bus and the real Lumelo, sets devbox up with `lumelo remote install`
and `lumelo remote ssh --write`, opens an ssh session, then runs the installed
lumelo-hook on "devbox" (no bus there) again and again, alternating an event
that makes the agents' activity working and one that makes it idle. Each run
is timed from the hook's start to the moment the app announces the new
AgentActivity on the bus (PropertiesChanged, seen by dbus-monitor). Prints the
median, p95 and max. Needs root (sshd).

Usage: bench/remote/run.py [runs] [build-dir]   (default 100 runs, build/)
"""

import os
import runpy
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import types
from pathlib import Path

HERE = Path(__file__).resolve().parent
REPO = HERE.parent.parent
# The test's sshd and helpers.
harness = types.SimpleNamespace(**runpy.run_path(str(REPO / "tests/remote-ssh/run_remote_ssh.py")))


class Announcements:
    """Every AgentActivity the app announces, with the time it was seen."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["dbus-monitor", "--session",
             "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.seen = []
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        expecting = False
        for line in self.process.stdout:
            now = time.monotonic()
            if '"AgentActivity"' in line:
                expecting = True
            elif expecting and 'string "' in line:
                with self.lock:
                    self.seen.append((now, line.split('"')[1]))
                expecting = False

    def first_after(self, start, value):
        with self.lock:
            for when, seen in self.seen:
                if when >= start and seen == value:
                    return when
        return None


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    build = Path(sys.argv[2] if len(sys.argv) > 2 else REPO / "build").resolve()
    lumelo = str(build / "bin" / "lumelo")
    root = Path(tempfile.mkdtemp(prefix="lumelo-bench-remote-"))
    root.chmod(0o755)
    home, remote_home, runtime = root / "home", root / "remote-home", root / "run"
    for folder in (home, remote_home, runtime):
        folder.mkdir(mode=0o700)
    (remote_home / ".claude").mkdir()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
           "XDG_RUNTIME_DIR": str(runtime), "XDG_CONFIG_HOME": str(home / ".config")}
    processes, session, sshd = [], None, None
    try:
        sshd = harness.Sshd(root, remote_home)
        (home / ".ssh").mkdir(mode=0o700)
        (home / ".ssh" / "config").write_text(sshd.client_lines())
        wrapper = root / "ssh"
        wrapper.write_text(f'#!/bin/sh\nexec ssh -F "{home}/.ssh/config" "$@"\n')
        wrapper.chmod(0o755)
        env["LUMELO_SSH"] = str(wrapper)
        harness.run([lumelo, "remote", "install", "devbox"], env)
        harness.run([lumelo, "remote", "ssh", "devbox", "--write"], env)
        harness.start_bus(root, env, processes)
        processes.append(subprocess.Popen(
            [lumelo], env=dict(env, QT_QPA_PLATFORM="offscreen", LUMELO_SYSFS=str(root / "none")),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        harness.wait_until((runtime / "lumelo" / "agents.sock").exists, "Lumelo's agents socket")
        announcements = Announcements(env)
        processes.append(announcements.process)
        session = harness.Session(env)
        forwarded = remote_home / ".lumelo" / "agents.sock"
        harness.wait_until(lambda: harness.reaches(forwarded), "the forward")
        hook = str(remote_home / ".local" / "bin" / "lumelo-hook")
        remote_env = {"PATH": env["PATH"], "HOME": str(remote_home)}
        latencies = []
        for i in range(runs + 3):
            event, activity = (("PreToolUse", "working") if i % 2 == 0 else ("SessionEnd", "idle"))
            start = time.monotonic()
            subprocess.run([hook, "claude"], env=remote_env, check=True,
                           input=f'{{"hook_event_name":"{event}","session_id":"b"}}', text=True)
            seen = harness.wait_until(lambda: announcements.first_after(start, activity),
                                      f"{activity} after run {i}")
            if i >= 3:  # the first runs warm the caches
                latencies.append((seen - start) * 1000)
            time.sleep(0.05)
        latencies.sort()
        p95 = latencies[max(0, int(round(0.95 * len(latencies))) - 1)]
        print(f"remote hook -> AgentActivity changed over loopback ssh: median "
              f"{statistics.median(latencies):.1f} ms, p95 {p95:.1f} ms, max {latencies[-1]:.1f} ms "
              f"over {len(latencies)} runs")
        return 0
    finally:
        if session:
            session.end()
        for process in reversed(processes):
            process.terminate()
            process.wait(10)
        if sshd:
            sshd.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
