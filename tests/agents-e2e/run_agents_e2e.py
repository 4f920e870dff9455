#!/usr/bin/env python3
"""Proves Lumelo's agent hooks against the real coding agents.

Installs the pinned Claude Code, Codex, OpenCode, Gemini CLI, Qwen Code and
GitHub Copilot CLI (package-lock.json beside this file) into the build tree, answers their model requests from the scripted
stub in stub_model.py, and drives them, non-interactively and in tmux, with the
real `lumelo` app and the real `lumelo-hook` on a private session bus. Every
case checks the light's per-agent activity as the app publishes it.

Exits 0 when every case passed, 1 when one failed, and 77 (a skip) when the
npm registry cannot be reached or npm is missing.

Usage: run_agents_e2e.py --lumelo PATH --work DIR [--keep]
"""

import argparse
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import uuid
from dataclasses import dataclass, field
from pathlib import Path

SKIP = 77
HERE = Path(__file__).resolve().parent
# How long anything may take to happen before a case fails: generous, for a
# shared machine where an agent's start-up alone can take half a minute.
PATIENCE_S = 120.0
BUS_NAME = "com.quarnfield.lumelo"
BUS_PATH = "/com/quarnfield/lumelo"
API_KEY = "sk-ant-lumelo-e2e-0123456789"


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def log(message):
    print(f"[agents-e2e] {message}", flush=True)


def wait_until(condition, what, patience_s=PATIENCE_S):
    """Polls `condition` until it returns something true; fails after patience_s."""
    deadline = time.monotonic() + patience_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"gave up waiting: {what}")
        time.sleep(0.1)


# --- Installing the pinned agents -----------------------------------------


NETWORK_ERRORS = ("ENOTFOUND", "EAI_AGAIN", "ETIMEDOUT", "ECONNREFUSED", "ECONNRESET",
                  "ENETUNREACH", "EHOSTUNREACH", "network", "socket hang up")


def install_agents(npm_dir):
    """Runs `npm ci` for the pinned agents into npm_dir, unless already there."""
    npm = shutil.which("npm")
    if not npm:
        raise Skip("npm is not installed (scripts/install-deps.sh installs it)")
    lock = (HERE / "package-lock.json").read_bytes()
    stamp = npm_dir / "installed-lock.json"
    if stamp.exists() and stamp.read_bytes() == lock and (npm_dir / "node_modules").is_dir():
        return
    npm_dir.mkdir(parents=True, exist_ok=True)
    shutil.copy(HERE / "package.json", npm_dir / "package.json")
    shutil.copy(HERE / "package-lock.json", npm_dir / "package-lock.json")
    ping = subprocess.run([npm, "ping", "--fetch-retries=1", "--fetch-timeout=30000"],
                          cwd=npm_dir, capture_output=True, text=True, timeout=120)
    if ping.returncode != 0:
        reasons = [line for line in ping.stderr.splitlines() if "FetchError" in line or
                   "code" in line] or ["no answer"]
        raise Skip("the npm registry can't be reached, so the pinned agents can't be "
                   "installed (" + reasons[0].removeprefix("npm error ").strip() + ")")
    log("installing the pinned agents (npm ci)")
    result = subprocess.run([npm, "ci", "--no-audit", "--no-fund", "--loglevel=error"],
                            cwd=npm_dir, capture_output=True, text=True, timeout=1800)
    if result.returncode != 0 and "EUSAGE" in result.stdout + result.stderr:
        # A registry that lacks some agent's packages for other platforms
        # cannot give a lock file listing them, and npm ci then refuses; with
        # every version pinned exactly, npm install gets the same programs.
        log("npm ci refused the lock file (" +
            " ".join(l for l in result.stderr.splitlines() if "Missing" in l)[:300] +
            "); installing with npm install")
        result = subprocess.run([npm, "install", "--no-audit", "--no-fund", "--loglevel=error"],
                                cwd=npm_dir, capture_output=True, text=True, timeout=1800)
    if result.returncode != 0:
        output = result.stdout + result.stderr
        if any(word in output for word in NETWORK_ERRORS):
            raise Skip("the npm registry stopped answering during npm ci: " + output[-400:])
        raise Failure("npm ci failed:\n" + output[-2000:])
    stamp.write_bytes(lock)


def pinned_versions():
    return json.loads((HERE / "package.json").read_text())["dependencies"]


# --- The private world: folders, processes, bus ---------------------------


class World:
    """One run's temporary home, environment and processes."""

    def __init__(self, root, lumelo):
        self.root = root
        self.lumelo = lumelo
        self.marker = uuid.uuid4().hex
        self.home = root / "home"
        self.home.mkdir()
        self.userlog = root / "user-hooks.log"
        self.processes = []
        self.tmux_socket = root / "tmux.sock"
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "TERM": "xterm-256color",
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local/state"),
            "TMPDIR": str(root / "tmp"),
            "QT_QPA_PLATFORM": "offscreen",
            # Marks every process this run starts, however deep, for clean-up.
            "LUMELO_AGENTS_E2E_RUN": self.marker,
        }
        (root / "tmp").mkdir()

    def start(self, argv, log_name, env=None, cwd=None):
        out = open(self.root / log_name, "ab")
        process = subprocess.Popen(argv, env=dict(self.env, **(env or {})), cwd=cwd,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def run(self, argv, env=None, cwd=None, input_text=None, timeout=PATIENCE_S):
        return subprocess.run(argv, env=dict(self.env, **(env or {})), cwd=cwd, input=input_text,
                              capture_output=True, text=True, timeout=timeout)

    def lumelo_cli(self, *args):
        result = self.run([str(self.lumelo), *args])
        log(f"$ lumelo {' '.join(args)} -> {result.returncode}: {result.stdout.strip()}"
            f"{' ' + result.stderr.strip() if result.stderr.strip() else ''}")
        return result

    def start_bus(self):
        process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1",
             f"--address=unix:dir={self.root}"],
            env=self.env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.processes.append(process)
        address = process.stdout.readline().strip()
        if not address:
            raise Failure("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.start(["dbus-monitor", "type='signal',interface='com.quarnfield.lumelo."
                    "Notifications'"], "posts.log")

    def tear_down(self):
        subprocess.run(["tmux", "-S", str(self.tmux_socket), "kill-server"],
                       capture_output=True, check=False)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        # Whatever the agents left behind (helpers, daemons), found by this
        # run's marker in their environment.
        for pid in marked_processes(self.marker):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def marked_processes(marker):
    needle = f"LUMELO_AGENTS_E2E_RUN={marker}".encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit() or int(entry.name) == os.getpid():
            continue
        try:
            if needle in (entry / "environ").read_bytes().split(b"\0"):
                found.append(int(entry.name))
        except OSError:
            pass
    return found


# --- The light as the app publishes it ------------------------------------


ACTIVITY = re.compile(r"'(\w+)': <'(\w+)'>")


def parse_activities(text):
    return dict(ACTIVITY.findall(text))


class Light:
    """Every change of the app's per-agent activity, in order."""

    def __init__(self, world):
        self.world = world
        self.changes = []  # (monotonic time, {tool: activity})
        self.lock = threading.Lock()
        self.monitor = None

    def start(self):
        self.monitor = subprocess.Popen(
            # Line-buffered: into a pipe, gdbus would hold changes back in
            # blocks of several kilobytes.
            ["stdbuf", "-oL", "gdbus", "monitor", "--session", "--dest", BUS_NAME,
             "--object-path", BUS_PATH],
            env=self.world.env, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        self.world.processes.append(self.monitor)
        threading.Thread(target=self.follow, daemon=True).start()
        # The monitor is in place once it reports the name's owner; the
        # current value comes after that.
        self.note(self.read())

    def read(self):
        result = self.world.run(["gdbus", "call", "--session", "--dest", BUS_NAME,
                                 "--object-path", BUS_PATH, "--method",
                                 "org.freedesktop.DBus.Properties.Get",
                                 "com.quarnfield.lumelo.Agents", "Activities"])
        return parse_activities(result.stdout)

    def follow(self):
        for line in self.monitor.stdout:
            if "'Activities'" in line:
                self.note(parse_activities(line))

    def note(self, activities):
        if not activities:
            return
        with self.lock:
            if not self.changes or self.changes[-1][1] != activities:
                self.changes.append((time.monotonic(), activities))

    def mark(self):
        with self.lock:
            return len(self.changes)

    def history(self, tool, since=0):
        with self.lock:
            return [c[1].get(tool) for c in self.changes[since:]]

    def now(self, tool):
        with self.lock:
            return self.changes[-1][1].get(tool) if self.changes else None

    def wait_for(self, tool, activity, since, what):
        """Waits until `tool` shows `activity` in a change at or after index
        `since`; returns the index after that change."""

        def found():
            with self.lock:
                for index in range(since, len(self.changes)):
                    if self.changes[index][1].get(tool) == activity:
                        return index + 1
            return None

        try:
            return wait_until(found, f"{what}: {tool} to show {activity}")
        except Failure as failure:
            raise Failure(f"{failure}; {tool} showed {self.history(tool, since)} since") from None

    def time_of(self, index):
        with self.lock:
            return self.changes[index - 1][0]


# --- Terminals ------------------------------------------------------------


class Terminal:
    """An interactive agent in a detached tmux window of the run's own server."""

    def __init__(self, world, name):
        self.world = world
        self.name = name

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", str(self.world.tmux_socket), *args],
                              env=self.world.env, capture_output=True, text=True, check=False)

    def start(self, argv, env, cwd):
        command = " ".join(shlex.quote(a) for a in
                           ["env", *[f"{k}={v}" for k, v in dict(self.world.env, **env).items()],
                            *argv])
        # The pane stays after the agent exits, so that its last words can
        # be read when a case fails.
        result = self.tmux("new-session", "-d", "-s", self.name, "-x", "200", "-y", "50", "-c",
                           str(cwd), command + "; echo '[agent exited]'; sleep 600")
        if result.returncode != 0:
            raise Failure(f"tmux could not start {self.name}: {result.stderr}")

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", self.name).stdout

    def wait_for_text(self, pattern, what, patience_s=PATIENCE_S):
        try:
            return wait_until(lambda: re.search(pattern, self.screen()), what, patience_s)
        except Failure as failure:
            raise Failure(f"{failure}; the {self.name} screen shows:\n{self.visible()}") from None

    def visible(self):
        return "\n".join(line for line in self.screen().splitlines() if line.strip())

    def type(self, text):
        self.tmux("send-keys", "-t", self.name, "-l", text)
        time.sleep(0.3)  # lets the agent take the text in before the Enter
        self.tmux("send-keys", "-t", self.name, "Enter")

    def choose(self, choice, above):
        """Moves the marker (›) of the menu on screen to `choice`, the entry
        just above `above`, and takes it. A menu takes keys only a moment after
        it shows, so the marker is watched, not counted."""

        def marked():
            for line in self.screen().splitlines():
                text = line.strip()
                if text.startswith("›") and (choice in text or above in text or
                                             re.match(r"›\s*\d\.", text)):
                    return text
            return ""

        def taken():
            line = marked()
            if choice in line:
                return True
            self.keys("Up" if above in line else "Down")
            time.sleep(0.5)
            return False

        wait_until(taken, f"the menu to mark {choice!r}", 30)
        self.keys("Enter")

    def answer(self, prompt, *keys):
        """Presses keys until the prompt (a pattern) has left the screen: a
        prompt takes keys only a moment after it shows."""

        def gone():
            if not re.search(prompt, self.screen()):
                return True
            self.keys(*keys)
            time.sleep(1.0)
            return not re.search(prompt, self.screen())

        wait_until(gone, f"the prompt {prompt!r} to take {keys}", 30)

    def keys(self, *keys):
        for key in keys:
            self.tmux("send-keys", "-t", self.name, key)
            time.sleep(0.3)


# --- The suite --------------------------------------------------------------


@dataclass
class TuiAgent:
    """How to drive one hook-based agent's terminal interface."""

    tool: str  # the name `lumelo agents connect` takes
    label: str
    command: str  # in node_modules/.bin
    args: list
    env: dict
    # Its own config files, each with what the user had there before Lumelo
    # connected: disconnect must give them back byte for byte.
    files: dict
    ready: str  # a pattern on screen once it takes prompts
    asks: str  # a pattern on screen while it asks to run the tool
    approve: tuple  # keys that approve the tool call
    refuse: tuple
    interrupt: tuple
    exit: str  # what to type to quit
    # A pattern on screen while it is not ready yet, though `ready` shows.
    busy: str = r"$^"
    # Keys that answer questions it may ask before it is ready, by a pattern
    # the question shows.
    questions: dict = field(default_factory=dict)
    # False where the agent runs no hook when a turn is interrupted, so that
    # the light can't know the turn stopped.
    interrupt_signal: bool = True


class Suite:
    def __init__(self, world, agents_dir, stub_port):
        self.world = world
        self.bin = agents_dir / "node_modules" / ".bin"
        self.stub_port = stub_port
        self.light = Light(world)
        self.results = []

    def case(self, name, function):
        log(f"case: {name}")
        try:
            function()
            self.results.append((name, None))
            log(f"ok: {name}")
        except Failure as failure:
            self.results.append((name, str(failure)))
            log(f"FAILED: {name}: {failure}")

    def user_hook(self, word):
        """A hook command of the user's own, which notes that it ran."""
        script = self.world.root / "user-hook.sh"
        if not script.exists():
            script.write_text(f"#!/bin/sh\ncat >/dev/null\necho \"$1\" >> '{self.world.userlog}'\n")
            script.chmod(0o755)
        return f"'{script}' {word}"

    def user_log(self):
        path = self.world.userlog
        return path.read_text().split() if path.exists() else []

    def start_app(self):
        self.world.start([str(self.world.lumelo)], "lumelo.log")
        wait_until(lambda: "true" in self.world.run(
            ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
             BUS_NAME]).stdout, "lumelo to own its bus name")
        self.light.start()

    def connect(self, tool):
        result = self.world.lumelo_cli("agents", "connect", tool)
        if result.returncode != 0:
            raise Failure(f"lumelo agents connect {tool} failed: {result.stderr}")
        return result.stdout

    def ask_permission(self, tool, term, prompt, shown):
        """Sends a prompt whose tool call needs permission; returns once the
        light showed working and then, with the agent's prompt on screen,
        needs you. Returns the light's index after that."""
        mark = self.light.mark()
        term.type(prompt)
        after = self.light.wait_for(tool, "working", mark, "prompt")
        term.wait_for_text(shown, f"the {tool} permission prompt")
        return self.light.wait_for(tool, "needsYou", after, "permission prompt")

    def approve(self, tool, term, prompt, *keys):
        """Approves the prompt on screen: working, then the end of the turn."""
        mark = self.light.mark()
        term.answer(prompt, *keys)
        after = self.light.wait_for(tool, "working", mark, "approve")
        self.light.wait_for(tool, "needsYou", after, "end of turn")

    def status(self, tool):
        name = {"claude": "Claude Code", "codex": "Codex", "opencode": "OpenCode"}[tool]
        listing = self.world.run([str(self.world.lumelo), "agents"]).stdout
        for line in listing.splitlines():
            if line.startswith(name + ":"):
                return line
        raise Failure(f"lumelo agents does not list {name}:\n{listing}")

    # Claude Code ------------------------------------------------------------

    def claude_env(self):
        return {
            "ANTHROPIC_BASE_URL": f"http://127.0.0.1:{self.stub_port}",
            "ANTHROPIC_API_KEY": API_KEY,
            "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
            "DISABLE_AUTOUPDATER": "1",
            "DISABLE_TELEMETRY": "1",
        }

    def prepare_claude(self, work):
        settings = self.world.home / ".claude" / "settings.json"
        settings.parent.mkdir(parents=True)
        original = {
            "permissions": {"defaultMode": "default"},
            "hooks": {"Notification": [{"hooks": [
                {"type": "command", "command": self.user_hook("claude-notification")}]}]},
        }
        settings.write_text(json.dumps(original, indent=2) + "\n")
        # Past the first-start questions, with the stub's key approved and
        # the working folder trusted.
        (self.world.home / ".claude.json").write_text(json.dumps({
            "hasCompletedOnboarding": True, "theme": "dark",
            "customApiKeyResponses": {"approved": [API_KEY[-20:]], "rejected": []},
            "projects": {str(work): {"hasTrustDialogAccepted": True, "allowedTools": []}},
        }))
        return settings, original

    def claude(self):
        work = self.world.root / "claude-work"
        work.mkdir()
        settings, original = self.prepare_claude(work)
        self.connect("claude")
        term = Terminal(self.world, "claude")
        term.start([str(self.bin / "claude"), "--permission-mode", "default"], self.claude_env(),
                   work)
        # Claude Code may first offer to make its auto mode the default.
        # A menu takes keys only a moment after it shows: decline until it goes.
        def ready():
            screen = term.screen()
            if "Make auto mode your default" in screen:
                term.keys("Escape")
                time.sleep(0.5)
                return False
            return "for shortcuts" in screen

        try:
            wait_until(ready, "Claude Code to be ready")
        except Failure as failure:
            raise Failure(f"{failure}; the claude screen shows:\n{term.visible()}") from None

        def prompt_needs_you_at_once():
            self.ask_permission("claude", term, "LUMELO_TOOL first", r"Do you want to proceed\?")
            if "claude-notification" in self.user_log():
                raise Failure("the light waited for Claude's Notification, which comes seconds "
                              "after the permission prompt")
            self.approve("claude", term, r"Do you want to proceed\?", "1")
            if not (work / "lumelo-e2e-touched").exists():
                raise Failure("the approved command did not run")

        def refuse_is_not_working():
            self.ask_permission("claude", term, "LUMELO_TOOL second", r"Do you want to proceed\?")
            term.answer(r"Do you want to proceed\?", "Escape")
            term.wait_for_text(r"Interrupted", "Claude to take the refusal")
            # The refusal leaves an entry in the transcript; once the app has
            # read it (the next step proves it reads them), nothing may turn
            # the light back to working.
            if self.light.now("claude") != "needsYou":
                raise Failure(f"after refusing, claude shows {self.light.now('claude')}")

        def interrupt_is_not_working():
            mark = self.light.mark()
            term.type("LUMELO_SLOW third")
            self.light.wait_for("claude", "working", mark, "prompt")
            term.wait_for_text(r"esc to interrupt", "Claude to be working")
            wait_until(lambda: self.stub_saw("slow"), "the model to start its slow answer")
            mark = self.light.mark()
            term.keys("Escape")
            term.wait_for_text(r"Interrupted", "Claude to take the interrupt")
            self.light.wait_for("claude", "needsYou", mark, "interrupt (seen in the transcript)")

        def api_error_ends_the_turn():
            mark = self.light.mark()
            term.type("LUMELO_FAIL fourth")
            after = self.light.wait_for("claude", "working", mark, "prompt")
            term.wait_for_text(r"API Error", "Claude to report the API error")
            self.light.wait_for("claude", "needsYou", after, "StopFailure")

        def session_end_is_idle():
            mark = self.light.mark()
            term.type("/exit")
            self.light.wait_for("claude", "idle", mark, "session end")

        def disconnect_gives_back():
            if self.world.lumelo_cli("agents", "disconnect", "claude").returncode != 0:
                raise Failure("disconnect failed")
            if json.loads(settings.read_text()) != original:
                raise Failure(f"settings.json after disconnect:\n{settings.read_text()}")

        self.case("Claude Code: permission prompt needs you at once; approve works on",
                  prompt_needs_you_at_once)
        self.case("Claude Code: refusing a prompt is not working", refuse_is_not_working)
        self.case("Claude Code: Esc during a turn is not working", interrupt_is_not_working)
        self.case("Claude Code: an API error ends the turn", api_error_ends_the_turn)
        self.case("Claude Code: session end is idle", session_end_is_idle)
        self.case("Claude Code: disconnect gives back the user's settings", disconnect_gives_back)

    def stub_saw(self, kind):
        path = self.world.root / "stub.log"
        return path.exists() and f'"kind": "{kind}"' in path.read_text()

    # Gemini CLI, Qwen Code, GitHub Copilot CLI --------------------------------

    def user_files(self, files):
        for path, text in files.items():
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)

    def gemini_agent(self):
        home = self.world.home
        settings = json.dumps({
            "security": {"auth": {"selectedType": "gemini-api-key"}},
            # The current spelling: Gemini CLI rewrites the file to it.
            "general": {"enableAutoUpdate": False},
            "hooks": {"Notification": [{"hooks": [
                {"type": "command", "command": self.user_hook("gemini-notification"),
                 "timeout": 5000}]}]},
        }, indent=2) + "\n"
        return TuiAgent(
            tool="gemini", label="Gemini CLI", command="gemini", args=[],
            env={"GEMINI_API_KEY": "stub",
                 "GOOGLE_GEMINI_BASE_URL": f"http://127.0.0.1:{self.stub_port}",
                 "GEMINI_CLI_TRUST_WORKSPACE": "true"},
            files={home / ".gemini" / "settings.json": settings},
            ready=r"Type your message", asks=r"Allow execution of", approve=("Enter",),
            refuse=("Escape",), interrupt=("Escape",), exit="/quit",
            # Until then a prompt waits in a queue.
            busy=r"Initializing")

    def qwen_agent(self):
        home = self.world.home
        settings = json.dumps({
            "security": {"auth": {"selectedType": "openai"}},
            "general": {"disableAutoUpdate": True},
            # The current version of the file: Qwen Code rewrites older ones.
            "$version": 4,
        }, indent=2) + "\n"
        return TuiAgent(
            tool="qwen", label="Qwen Code", command="qwen",
            # Not its own default, auto, where a model decides and nothing asks.
            args=["--approval-mode", "default"],
            env={"OPENAI_API_KEY": "stub", "OPENAI_MODEL": "stub",
                 "OPENAI_BASE_URL": f"http://127.0.0.1:{self.stub_port}/v1"},
            files={home / ".qwen" / "settings.json": settings},
            ready=r"Type your message", asks=r"Allow execution of", approve=("Enter",),
            # An interrupted prompt comes back into the input: cleared, so
            # that the next prompt is typed alone.
            refuse=("Escape",), interrupt=("Escape", "C-u"), exit="/quit")

    def copilot_agent(self):
        home = self.world.home
        hooks = json.dumps({"version": 1, "hooks": {"agentStop": [
            {"type": "command", "bash": self.user_hook("copilot-stop"), "timeoutSec": 5}]}},
            indent=2) + "\n"
        return TuiAgent(
            tool="copilot", label="GitHub Copilot CLI", command="copilot", args=[],
            # No account: a model provider of the user's own, and no network.
            env={"COPILOT_OFFLINE": "true", "COPILOT_AUTO_UPDATE": "false",
                 "COPILOT_PROVIDER_BASE_URL": f"http://127.0.0.1:{self.stub_port}/v1",
                 "COPILOT_PROVIDER_API_KEY": "stub", "COPILOT_MODEL": "stub"},
            files={home / ".copilot" / "hooks" / "mine.json": hooks},
            ready=r"/ commands", asks=r"Do you want to run this command", approve=("Enter",),
            refuse=("Escape",), interrupt=("Escape", "Escape"), exit="/exit",
            questions={r"Do you trust the files in this folder": ("Enter",)},
            interrupt_signal=False)

    def tui_agent(self, agent):
        """The cases every hook-based agent in a terminal goes through."""
        tool = agent.tool
        work = self.world.root / f"{tool}-work"
        work.mkdir()
        self.user_files(agent.files)
        before = {path: path.read_bytes() for path in agent.files}
        folders = {path.parent: sorted(p.name for p in path.parent.iterdir())
                   for path in agent.files}
        term = Terminal(self.world, tool)

        def start():
            self.connect(tool)
            mark = self.light.mark()
            term.start([str(self.bin / agent.command), *agent.args], agent.env, work)

            def ready():
                screen = term.screen()
                for question, keys in agent.questions.items():
                    if re.search(question, screen):
                        term.keys(*keys)
                        time.sleep(0.5)
                        return False
                return re.search(agent.ready, screen) and not re.search(agent.busy, screen)

            try:
                wait_until(ready, f"{agent.label} to be ready")
            except Failure as failure:
                raise Failure(f"{failure}; the {tool} screen shows:\n{term.visible()}") from None
            if "working" in self.light.history(tool, mark):
                raise Failure(f"{agent.label} showed working before any prompt")

        def prompt_and_approve():
            self.ask_permission(tool, term, "LUMELO_TOOL first", agent.asks)
            self.approve(tool, term, agent.asks, *agent.approve)
            if not (work / "lumelo-e2e-touched").exists():
                raise Failure("the approved command did not run")

        def refuse_is_not_working():
            self.ask_permission(tool, term, "LUMELO_TOOL second", agent.asks)
            mark = self.light.mark()
            term.answer(agent.asks, *agent.refuse)
            term.wait_for_text(agent.ready, f"{agent.label} to take the refusal")
            # What the agent does after a refusal comes within moments.
            time.sleep(3)
            if "working" in self.light.history(tool, mark) or self.light.now(tool) == "working":
                raise Failure(f"refusing turned the light to working: "
                              f"{self.light.history(tool, mark)}")

        def interrupt_is_not_working():
            mark = self.light.mark()
            since = time.time()
            term.type("LUMELO_SLOW third")
            self.light.wait_for(tool, "working", mark, "prompt")
            wait_until(lambda: self.stub_saw_after("slow", since),
                       "the model to start its slow answer")
            mark = self.light.mark()
            term.keys(*agent.interrupt)
            self.light.wait_for(tool, "needsYou", mark, "interrupt")

        def exit_is_idle():
            mark = self.light.mark()
            term.type(agent.exit)
            self.light.wait_for(tool, "idle", mark, "session end")

        def disconnect_gives_back():
            if self.world.lumelo_cli("agents", "disconnect", tool).returncode != 0:
                raise Failure("disconnect failed")
            for path, data in before.items():
                if path.read_bytes() != data:
                    raise Failure(f"{path.name} after disconnect:\n{path.read_text()}")
            # The agents add files of their own; Lumelo's must be gone, but
            # for the copy it keeps of what the user had.
            for folder, names in folders.items():
                left = [p.name for p in folder.iterdir() if p.name not in names and
                        "lumelo" in p.name and not p.name.endswith(".before-lumelo")]
                if left:
                    raise Failure(f"{folder} still holds {left} after disconnect")

        self.case(f"{agent.label}: connects and starts, not working", start)
        if self.results[-1][1] is not None:
            return
        self.case(f"{agent.label}: prompt works, permission prompt needs you, approve works on "
                  "until the turn ends", prompt_and_approve)
        self.case(f"{agent.label}: refusing a permission prompt is not working",
                  refuse_is_not_working)
        if agent.interrupt_signal:
            self.case(f"{agent.label}: interrupting a turn is not working",
                      interrupt_is_not_working)
        self.case(f"{agent.label}: quitting is idle", exit_is_idle)
        self.case(f"{agent.label}: disconnect gives back the user's files",
                  disconnect_gives_back)

    def gemini(self):
        self.tui_agent(self.gemini_agent())

    def qwen(self):
        self.tui_agent(self.qwen_agent())

    def copilot(self):
        self.tui_agent(self.copilot_agent())

    def stub_saw_after(self, kind, since):
        """Whether the model got a request of `kind` at or after time `since`."""
        path = self.world.root / "stub.log"
        if not path.exists():
            return False
        for line in path.read_text().splitlines():
            entry = json.loads(line)
            if entry.get("kind") == kind and entry.get("t", 0) >= since:
                return True
        return False

    # Codex ------------------------------------------------------------------

    def codex_env(self):
        return {}

    def prepare_codex(self):
        home = self.world.home / ".codex"
        home.mkdir()
        (home / "config.toml").write_text(
            'model = "gpt-stub"\n'
            'model_provider = "stub"\n'
            "\n"
            "[model_providers.stub]\n"
            'name = "Stub"\n'
            f'base_url = "http://127.0.0.1:{self.stub_port}/v1"\n'
            'wire_api = "responses"\n'
            "\n"
            # No background app server outliving the test.
            "[features]\n"
            "daemon_auto_start = false\n")
        return home / "hooks.json"

    def codex(self):
        work = self.world.root / "codex-work"
        work.mkdir()
        hooks = self.prepare_codex()
        codex = str(self.bin / "codex")
        term = Terminal(self.world, "codex")
        state = {}

        def trust_shown():
            self.connect("codex")
            if "not yet trusted" not in self.status("codex"):
                raise Failure("a fresh connection does not read as untrusted")
            # The user adds a Stop hook of their own, after Lumelo's.
            data = json.loads(hooks.read_text())
            data["hooks"]["Stop"].append({"hooks": [
                {"type": "command", "command": self.user_hook("codex-user-stop")}]})
            hooks.write_text(json.dumps(data, indent=2) + "\n")
            state["user"] = json.loads(json.dumps(data))
            term.start([codex, "-a", "on-request", "-s", "read-only"], self.codex_env(), work)
            term.wait_for_text(r"Trust all and continue", "Codex to ask about the hooks")
            term.choose("Trust all and continue", above="Continue without trusting")
            term.wait_for_text(r"for shortcuts", "Codex to be ready")
            wait_until(lambda: "not yet trusted" not in self.status("codex"),
                       "Lumelo to read Codex's trust")

        def prompt_and_approve():
            self.ask_permission("codex", term, "LUMELO_TOOL first", r"Would you like to run")
            self.approve("codex", term, r"Would you like to run", "y")

        def refuse_is_not_working():
            self.ask_permission("codex", term, "LUMELO_TOOL second", r"Would you like to run")
            mark = self.light.mark()
            term.answer(r"Would you like to run", "Escape")
            term.wait_for_text(r"interrupted", "Codex to take the refusal")
            if "working" in self.light.history("codex", mark):
                raise Failure("refusing turned the light back to working")

        def interrupt_is_not_working():
            mark = self.light.mark()
            term.type("LUMELO_SLOW third")
            self.light.wait_for("codex", "working", mark, "prompt")
            wait_until(lambda: self.stub_saw("slow"), "the model to start its slow answer")
            mark = self.light.mark()
            term.keys("Escape")
            self.light.wait_for("codex", "needsYou", mark, "Interrupt")

        def session_end_is_idle():
            mark = self.light.mark()
            term.type("/quit")
            self.light.wait_for("codex", "idle", mark, "session end")

        def reconnect_keeps_user_hook():
            before = len([w for w in self.user_log() if w == "codex-user-stop"])
            self.connect("codex")
            if "not yet trusted" in self.status("codex"):
                raise Failure("connecting again took Codex's trust away")
            mark = self.light.mark()
            result = self.world.run([codex, "exec", "--skip-git-repo-check", "hello"],
                                    cwd=work, timeout=PATIENCE_S)
            if result.returncode != 0:
                raise Failure(f"codex exec failed: {result.stderr[-1000:]}")
            after = self.light.wait_for("codex", "working", mark, "codex exec")
            self.light.wait_for("codex", "idle", after, "codex exec's end")
            if len([w for w in self.user_log() if w == "codex-user-stop"]) <= before:
                raise Failure("the user's own trusted Stop hook no longer runs")

        def disconnect_gives_back():
            result = self.world.lumelo_cli("agents", "disconnect", "codex")
            if result.returncode != 0:
                raise Failure("disconnect failed")
            if "review" not in result.stdout:
                raise Failure("disconnect does not say Codex will ask to review the user's hooks")
            expected = state["user"]
            expected["hooks"] = {e: [g for g in groups if "lumelo-hook" not in json.dumps(g)]
                                 for e, groups in expected["hooks"].items()}
            expected["hooks"] = {e: g for e, g in expected["hooks"].items() if g}
            if json.loads(hooks.read_text()) != expected:
                raise Failure(f"hooks.json after disconnect:\n{hooks.read_text()}")

        self.case("Codex: untrusted reads differently; trusting shows", trust_shown)
        if self.results[-1][1] is not None:
            return
        self.case("Codex: prompt, approval prompt needs you, approve works on",
                  prompt_and_approve)
        self.case("Codex: refusing an approval is not working", refuse_is_not_working)
        self.case("Codex: Esc during a turn is not working", interrupt_is_not_working)
        self.case("Codex: session end is idle", session_end_is_idle)
        self.case("Codex: connecting again keeps the user's trusted hook running",
                  reconnect_keeps_user_hook)
        self.case("Codex: disconnect gives back the user's hooks", disconnect_gives_back)

    # OpenCode -----------------------------------------------------------------

    def prepare_opencode(self):
        folder = self.world.home / ".config" / "opencode"
        folder.mkdir(parents=True)
        config = folder / "opencode.json"
        config.write_text(json.dumps({
            "$schema": "https://opencode.ai/config.json",
            "provider": {"stub": {
                "npm": "@ai-sdk/openai-compatible", "name": "Stub",
                "options": {"baseURL": f"http://127.0.0.1:{self.stub_port}/v1",
                            "apiKey": "stub"},
                "models": {"stub": {"name": "Stub", "tool_call": True}}}},
            "model": "stub/stub",
            "permission": {"bash": "ask"},
            "autoupdate": False,
            "share": "disabled",
        }, indent=2) + "\n")
        return folder

    def opencode(self):
        work = self.world.root / "opencode-work"
        work.mkdir()
        folder = self.prepare_opencode()
        plugin = folder / "plugins" / "lumelo.js"
        opencode = str(self.bin / "opencode")
        term = Terminal(self.world, "opencode")
        config_before = (folder / "opencode.json").read_bytes()

        def connect_is_byte_stable():
            self.connect("opencode")
            first = plugin.read_bytes()
            self.connect("opencode")
            if plugin.read_bytes() != first:
                raise Failure("connecting twice wrote a different plug-in file")

        def run_ends():
            mark = self.light.mark()
            result = self.world.run([opencode, "run", "hello"], cwd=work, timeout=PATIENCE_S)
            if result.returncode != 0:
                raise Failure(f"opencode run failed: {result.stderr[-1000:]}")
            after = self.light.wait_for("opencode", "working", mark, "opencode run")
            after = self.light.wait_for("opencode", "needsYou", after, "end of turn")
            self.light.wait_for("opencode", "idle", after, "OpenCode's exit")
            # The end of a turn comes as a burst of events; a post of working
            # that overtook the waiting one would show here.
            if "working" in self.light.history("opencode", after):
                raise Failure("working came back after the end of the turn: "
                              f"{self.light.history('opencode', mark)}")

        def prompt_and_approve():
            term.start([opencode], {}, work)
            term.wait_for_text(r"ctrl\+p commands", "OpenCode to be ready")
            self.ask_permission("opencode", term, "LUMELO_TOOL first", r"Permission required")
            self.approve("opencode", term, r"Permission required", "Enter")

        def exit_is_idle():
            mark = self.light.mark()
            term.keys("C-c")
            self.light.wait_for("opencode", "idle", mark, "OpenCode's exit")

        def disconnect_gives_back():
            if self.world.lumelo_cli("agents", "disconnect", "opencode").returncode != 0:
                raise Failure("disconnect failed")
            if plugin.exists():
                raise Failure("the plug-in file is still there")
            if (folder / "opencode.json").read_bytes() != config_before:
                raise Failure("opencode.json changed")

        self.case("OpenCode: connecting twice writes the same plug-in", connect_is_byte_stable)
        self.case("OpenCode: a run works, ends its turn, and ends its session at exit", run_ends)
        self.case("OpenCode: permission prompt needs you; approve works on", prompt_and_approve)
        self.case("OpenCode: quitting the TUI ends its session", exit_is_idle)
        self.case("OpenCode: disconnect gives back the user's files", disconnect_gives_back)


AGENTS = ("claude", "codex", "opencode", "gemini", "qwen", "copilot")


def check_versions(bin_dir):
    versions = pinned_versions()
    probes = {"claude": "@anthropic-ai/claude-code", "codex": "@openai/codex",
              "opencode": "opencode-ai", "gemini": "@google/gemini-cli",
              "qwen": "@qwen-code/qwen-code", "copilot": "@github/copilot"}
    for command, package in probes.items():
        # A home of its own: Copilot CLI unpacks itself into its cache.
        home = bin_dir.parent.parent / "version-home"
        env = dict(os.environ, HOME=str(home), XDG_CACHE_HOME=str(home / ".cache"),
                   XDG_CONFIG_HOME=str(home / ".config"), XDG_DATA_HOME=str(home / ".local/share"),
                   XDG_STATE_HOME=str(home / ".local/state"))
        result = subprocess.run([str(bin_dir / command), "--version"], capture_output=True,
                                text=True, timeout=PATIENCE_S, env=env)
        if versions[package] not in result.stdout:
            raise Failure(f"{command} --version says {result.stdout.strip()!r}, "
                          f"not the pinned {versions[package]}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lumelo", required=True, type=Path)
    parser.add_argument("--work", required=True, type=Path)
    parser.add_argument("--keep", action="store_true", help="keep the run's folder")
    parser.add_argument("--only", choices=AGENTS, action="append")
    args = parser.parse_args()

    for tool in ("tmux", "dbus-daemon", "dbus-monitor", "gdbus"):
        if not shutil.which(tool):
            print(f"agents-e2e: {tool} is missing; scripts/install-deps.sh installs it")
            return 1
    agents_dir = args.work.resolve() / "npm"
    try:
        install_agents(agents_dir)
        check_versions(agents_dir / "node_modules" / ".bin")
    except Skip as skip:
        print(f"agents-e2e: skipped: {skip}")
        return SKIP
    except (Failure, subprocess.TimeoutExpired) as failure:
        print(f"agents-e2e: {failure}")
        return 1

    # A stopped run (CTest's timeout, Ctrl-C) still tears its world down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    # Outside any Git work tree: the agents treat folders in one differently.
    root = Path(tempfile.mkdtemp(prefix="lumelo-agents-e2e-"))
    world = World(root, args.lumelo.resolve())
    suite = None
    try:
        world.start_bus()
        world.start([sys.executable, str(HERE / "stub_model.py"), "--port-file",
                     str(root / "stub.port"), "--log", str(root / "stub.log")], "stub.out")
        port = wait_until(lambda: (root / "stub.port").exists() and
                          (root / "stub.port").read_text(), "the stub model server")
        suite = Suite(world, agents_dir, int(port))
        suite.start_app()
        for tool in AGENTS:
            if not args.only or tool in args.only:
                try:
                    getattr(suite, tool)()
                except Failure as failure:
                    suite.results.append((f"{tool}: setting up", str(failure)))
                    log(f"FAILED: {tool}: {failure}")
    finally:
        world.tear_down()

    failed = [(name, why) for name, why in suite.results if why] if suite else [("start", "")]
    log(f"{len(suite.results) - len(failed) if suite else 0} cases passed, {len(failed)} failed")
    for name, why in failed:
        log(f"  {name}: {why}")
    if failed or args.keep:
        log(f"the run's files (logs, homes, transcripts) are in {root}")
    else:
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
