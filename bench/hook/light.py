#!/usr/bin/env python3
"""How long an agent's hook event takes to change the light, end to end.

Starts the real lumelo app on a private session bus with user folders of its
own, connects each agent with `lumelo agents connect`, and runs the very hook
command lines Lumelo wrote into the agent's config, as the agent would (through
/bin/sh, the event's JSON on standard input), alternating an event that means
working with one that means needs-you. Each run is timed from just before the
hook starts until the app publishes the agent's new activity on the bus.

    bench/hook/light.py [--runs N] [--load K] [--build DIR] [AGENT...]

--load K keeps K busy loops running meanwhile (a loaded machine). Builds
lumelo and lumelo-hook (Release) in build-bench unless --build is given.
Agents Lumelo can't connect are reported and skipped.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "agents-e2e" / "fixtures"
BUS_NAME = "com.quarnfield.lumelo"
BUS_PATH = "/com/quarnfield/lumelo"
ACTIVITY = re.compile(r"'(\w+)': <'(\w+)'>")


def fixture(agent, event, **members):
    """The first payload of `event` the agent really sent, from the fixtures,
    with the given members."""
    for line in (FIXTURES / agent / "session.jsonl").read_text().splitlines():
        entry = json.loads(line)
        payload = entry["stdin"] if "hook" in entry else entry
        name = entry.get("hook") or entry.get("hook_event_name")
        if name == event and all(payload.get(k) == v for k, v in members.items()):
            return payload
    raise SystemExit(f"no {event} in the {agent} fixtures")


def claude_like(event, **extra):
    return dict({"hook_event_name": event, "session_id": "bench-session", "cwd": "/tmp",
                 "transcript_path": "/nonexistent/bench.jsonl"}, **extra)


# Per agent: (event meaning working, its payload), (event meaning needs-you,
# its payload): a permission prompt where the agent says so.
AGENTS = {
    "claude": (("UserPromptSubmit", lambda: claude_like("UserPromptSubmit", prompt="x")),
               ("Stop", lambda: claude_like("Stop", stop_hook_active=False))),
    "codex": (("UserPromptSubmit", lambda: claude_like("UserPromptSubmit", prompt="x")),
              ("Stop", lambda: claude_like("Stop", stop_hook_active=False))),
    "gemini": (("BeforeAgent", lambda: fixture("gemini", "BeforeAgent")),
               ("Notification", lambda: fixture("gemini", "Notification",
                                                notification_type="ToolPermission"))),
    "qwen": (("UserPromptSubmit", lambda: fixture("qwen", "UserPromptSubmit")),
             ("Notification", lambda: fixture("qwen", "Notification",
                                                notification_type="permission_prompt"))),
    "copilot": (("userPromptSubmitted", lambda: fixture("copilot", "userPromptSubmitted")),
                ("notification", lambda: fixture("copilot", "notification",
                                                 notification_type="permission_prompt"))),
}


def hook_commands(home):
    """Every lumelo-hook command line in the config files under `home`, by the
    event (the nearest enclosing key that names one) it runs for."""
    found = {}

    def walk(node, event):
        if isinstance(node, dict):
            for key, value in node.items():
                if isinstance(value, str) and key in ("command", "bash") and \
                        "lumelo-hook" in value:
                    found.setdefault(event, value)
                else:
                    walk(value, key if key not in ("hooks", "command", "bash") and
                         isinstance(value, list) else event)
        elif isinstance(node, list):
            for item in node:
                walk(item, event)

    for path in home.rglob("*.json"):
        try:
            walk(json.loads(path.read_text()), None)
        except (OSError, ValueError):
            pass
    return found


class Light:
    """The app's per-agent activities, as it publishes them."""

    def __init__(self, env):
        self.changes = []
        self.cond = threading.Condition()
        self.monitor = subprocess.Popen(
            ["stdbuf", "-oL", "gdbus", "monitor", "--session", "--dest", BUS_NAME,
             "--object-path", BUS_PATH], env=env, stdout=subprocess.PIPE,
            stdin=subprocess.DEVNULL, text=True)
        threading.Thread(target=self.follow, daemon=True).start()

    def follow(self):
        for line in self.monitor.stdout:
            if "'Activities'" in line:
                now = time.monotonic()
                with self.cond:
                    self.changes.append((now, dict(ACTIVITY.findall(line))))
                    self.cond.notify_all()

    def wait_for(self, agent, activity, since, patience_s=10.0):
        """The time of the first change at or after index `since` that shows
        `activity` for `agent`, or None."""
        deadline = time.monotonic() + patience_s
        with self.cond:
            while True:
                for when, activities in self.changes[since:]:
                    if activities.get(agent) == activity:
                        return when
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def mark(self):
        with self.cond:
            return len(self.changes)


def percentile(values, share):
    ordered = sorted(values)
    rank = max(1, -(-len(ordered) * share // 1))
    return ordered[int(rank) - 1]


def find_program(build, name):
    for candidate in (build / "app" / name, build / "hook" / name, build / "bin" / name):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    for candidate in build.rglob(name):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    raise SystemExit(f"no {name} in {build}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=100, help="events per agent")
    parser.add_argument("--load", type=int, default=0, help="busy loops meanwhile")
    parser.add_argument("--build", type=Path)
    parser.add_argument("agents", nargs="*", default=list(AGENTS))
    args = parser.parse_args()

    build = args.build
    if build is None:
        build = ROOT / "build-bench"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "-j2", "--target", "lumelo",
                        "lumelo-hook"], check=True, stdout=subprocess.DEVNULL)
    lumelo = find_program(build.resolve(), "lumelo")

    work = Path(tempfile.mkdtemp(prefix="lumelo-bench-light-"))
    processes = []
    try:
        home = work / "home"
        runtime = work / "runtime"
        home.mkdir()
        runtime.mkdir(mode=0o700)
        env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                   XDG_DATA_HOME=str(home / ".local/share"),
                   XDG_STATE_HOME=str(home / ".local/state"),
                   XDG_RUNTIME_DIR=str(runtime), QT_QPA_PLATFORM="offscreen",
                   LUMELO_SYSFS=str(work / "no-sysfs"))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                f"--address=unix:dir={work}"], env=env,
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        processes.append(subprocess.Popen([str(lumelo)], env=env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for _ in range(400):
            owner = subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                 "--object-path", "/org/freedesktop/DBus", "--method",
                 "org.freedesktop.DBus.NameHasOwner", BUS_NAME],
                env=env, capture_output=True, text=True).stdout
            if "true" in owner:
                break
            time.sleep(0.05)
        else:
            raise SystemExit("lumelo did not start")
        light = Light(env)
        processes.append(light.monitor)
        time.sleep(0.5)

        for _ in range(args.load):
            processes.append(subprocess.Popen(
                [sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL))

        print(f"runs: {args.runs} events per agent; load: {args.load} busy loops; "
              f"{os.cpu_count()} cores; load average {os.getloadavg()[0]:.1f}; "
              f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}")
        print(f"{'agent':<10} {'median_ms':>9} {'p95_ms':>9} {'max_ms':>9} {'missed':>6}")
        for agent in args.agents:
            connected = subprocess.run([str(lumelo), "agents", "connect", agent], env=env,
                                       capture_output=True, text=True)
            if connected.returncode != 0:
                print(f"{agent:<10} skipped: {connected.stderr.strip() or connected.stdout}")
                continue
            commands = hook_commands(home)
            steps = []
            for (event, payload), activity in zip(AGENTS[agent], ("working", "needsYou")):
                if event not in commands:
                    print(f"{agent:<10} skipped: no hook for {event} in {sorted(commands)}")
                    steps = []
                    break
                steps.append((commands[event], json.dumps(payload()), activity))
            if not steps:
                continue
            times, missed = [], 0
            for run in range(args.runs):
                command, payload, activity = steps[run % 2]
                since = light.mark()
                start = time.monotonic()
                subprocess.run(["/bin/sh", "-c", command], input=payload, text=True, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                seen = light.wait_for(agent, activity, since)
                if seen is None:
                    missed += 1
                else:
                    times.append((seen - start) * 1000)
            subprocess.run([str(lumelo), "agents", "disconnect", agent], env=env,
                           capture_output=True)
            if times:
                print(f"{agent:<10} {percentile(times, 0.5):9.1f} {percentile(times, 0.95):9.1f} "
                      f"{max(times):9.1f} {missed:6d}")
            else:
                print(f"{agent:<10} no change seen in {args.runs} events")
    finally:
        for process in reversed(processes):
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
