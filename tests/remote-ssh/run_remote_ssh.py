#!/usr/bin/env python3
"""Agents on another machine, through a real sshd and a real ssh client.

Starts /usr/sbin/sshd on 127.0.0.1 with a host key, a client key and a
configuration of its own, and treats it as the host "devbox": a login there
gets a home folder of the test's (sshd's SetEnv), so nothing of the real
machine's homes is touched. Then, with a HOME and XDG_RUNTIME_DIR of its own:

- `lumelo remote install devbox` copies lumelo-hook there and connects the
  agent set up there;
- `lumelo remote ssh devbox --write` adds the forward to ~/.ssh/config, which
  the ssh client then reads;
- while an ssh session is open, lines written on devbox to the forwarded
  socket reach the agents socket here, in order and all of them; another user
  cannot reach the forwarded socket; the forward ending and coming back with
  a new session works without a hand-made cleanup;
- the real lumelo-hook (the relay that install copied) run on devbox without
  a bus reaches the real Lumelo here through the forward, event after event;
- `lumelo remote ssh devbox --remove` gives the user's file back byte for byte.

Needs root (sshd's privilege separation and the other user); exits 77 (a
skip) when it is not root or sshd is missing or does not start.

Usage: run_remote_ssh.py --lumelo PATH
"""

import argparse
import os
import pwd
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SKIP = 77
# Generous: the machine is shared; nothing here waits this long when it works.
PATIENCE_S = 30.0
SSHD = "/usr/sbin/sshd"
OTHER_USER = "lumelo-other"


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def log(message):
    print(f"[remote-ssh] {message}", flush=True)


def wait_until(condition, what, patience_s=PATIENCE_S):
    deadline = time.monotonic() + patience_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.02)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def run(command, env, check=True, **kwargs):
    result = subprocess.run(command, env=env, capture_output=True, text=True, timeout=PATIENCE_S,
                            **kwargs)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(map(str, command))} failed ({result.returncode}):\n"
                      f"{result.stdout}{result.stderr}")
    return result


class Sshd:
    """A private sshd answering on 127.0.0.1:port as root, with HOME=remote_home."""

    def __init__(self, root: Path, remote_home: Path):
        if os.geteuid() != 0:
            raise Skip("sshd's logins need root; run this test as root to include it")
        if not os.access(SSHD, os.X_OK):
            raise Skip(f"{SSHD} is missing (scripts/install-deps.sh installs openssh-server)")
        self.root = root
        self.port = free_port()
        for key in ("host_key", "client_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(root / key)],
                           check=True)
        shutil.copy(root / "client_key.pub", root / "authorized_keys")
        (root / "sshd_config").write_text(f"""\
ListenAddress 127.0.0.1
Port {self.port}
HostKey {root}/host_key
AuthorizedKeysFile {root}/authorized_keys
PidFile none
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
AllowStreamLocalForwarding yes
StreamLocalBindUnlink yes
SetEnv HOME={remote_home}
LogLevel ERROR
""")
        # Privilege separation wants its empty folder.
        Path("/run/sshd").mkdir(mode=0o755, exist_ok=True)
        self.log = open(root / "sshd.log", "w")
        self.process = subprocess.Popen([SSHD, "-D", "-e", "-f", str(root / "sshd_config")],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + PATIENCE_S
        while not self.answers():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise Skip("sshd did not start: " + (root / "sshd.log").read_text().strip())
            time.sleep(0.05)

    def answers(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1) as probe:
                return probe.recv(4).startswith(b"SSH-")
        except OSError:
            return False

    def client_lines(self):
        """What a user's ~/.ssh/config says to reach this server as devbox."""
        return (f"Host devbox\n"
                f"    HostName 127.0.0.1\n"
                f"    Port {self.port}\n"
                f"    User root\n"
                f"    IdentityFile {self.root}/client_key\n"
                f"    IdentitiesOnly yes\n"
                f"    StrictHostKeyChecking no\n"
                f"    UserKnownHostsFile /dev/null\n"
                f"    LogLevel ERROR\n"
                f"    BatchMode yes\n")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.log.close()


class Listener:
    """The agents socket here: every line that reaches it, in arrival order."""

    def __init__(self, path: Path):
        path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(str(path))
        self.server.listen(64)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.read, args=(connection,), daemon=True).start()

    def read(self, connection):
        with connection, connection.makefile("rb") as stream:
            for line in stream:
                with self.lock:
                    self.lines.append(line.rstrip(b"\n").decode())

    def received(self):
        with self.lock:
            return list(self.lines)

    def close(self):
        self.server.close()


class Session:
    """An open `ssh devbox`, which carries the forward while it lasts."""

    def __init__(self, env):
        self.process = subprocess.Popen(
            ["ssh", "-F", env["HOME"] + "/.ssh/config", "-o", "ExitOnForwardFailure=yes",
             "devbox", "sleep 600"], env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def end(self):
        self.process.terminate()
        self.process.wait(10)


def connect(path: Path):
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(str(path))
    return client


def reaches(path: Path):
    try:
        with connect(path) as client:
            # A forward that is set up but whose far end is gone closes at once.
            client.sendall(b"")
            return True
    except OSError:
        return False


def as_other_user_connect(path: Path):
    """The error another user meets connecting to path, or None when it got in."""
    entry = pwd.getpwnam(OTHER_USER)
    reader, writer = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(reader)
        try:
            os.setgid(entry.pw_gid)
            os.setuid(entry.pw_uid)
            connect(path).close()
            message = b"connected"
        except OSError as error:
            message = (error.strerror or str(error)).encode()
        os.write(writer, message)
        os._exit(0)
    os.close(writer)
    with os.fdopen(reader, "rb") as stream:
        answer = stream.read().decode()
    os.waitpid(child, 0)
    return None if answer == "connected" else answer


def start_bus(root: Path, env, processes):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            f"--address=unix:dir={root}"], env=env, stdout=subprocess.PIPE,
                           stdin=subprocess.DEVNULL, text=True)
    processes.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        raise Failure("dbus-daemon did not start")
    env["DBUS_SESSION_BUS_ADDRESS"] = address


def agent_activity(env):
    """The running Lumelo's AgentActivity, or None before it answers."""
    result = subprocess.run(
        ["gdbus", "call", "--session", "--dest", "com.quarnfield.lumelo", "--object-path",
         "/com/quarnfield/lumelo", "--method", "org.freedesktop.DBus.Properties.Get",
         "com.quarnfield.lumelo.Light", "AgentActivity"], env=env, capture_output=True, text=True)
    if result.returncode != 0:
        return None
    return result.stdout.split("'")[1] if "'" in result.stdout else None


def ensure_other_user():
    try:
        pwd.getpwnam(OTHER_USER)
        return True
    except KeyError:
        result = subprocess.run(["useradd", "--system", "--no-create-home", OTHER_USER])
        return result.returncode in (0, 9)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lumelo", required=True)
    args = parser.parse_args()
    # Short paths: a socket's path must fit in 108 bytes.
    root = Path(tempfile.mkdtemp(prefix="lumelo-remote-ssh-"))
    root.chmod(0o755)  # the other user walks through it to the forwarded socket
    home = root / "home"
    remote_home = root / "remote-home"
    runtime = root / "run"
    for folder in (home, remote_home, runtime):
        folder.mkdir(mode=0o700)
    remote_home.chmod(0o755)
    (remote_home / ".claude").mkdir()  # an agent set up on devbox
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
           "XDG_RUNTIME_DIR": str(runtime), "XDG_CONFIG_HOME": str(home / ".config")}
    sshd = None
    sessions = []
    processes = []
    try:
        sshd = Sshd(root, remote_home)
        users_config = "# the user's own\n" + sshd.client_lines() + f"Include {home}/.ssh/config.d/*\n"
        (home / ".ssh").mkdir(mode=0o700)
        (home / ".ssh" / "config").write_text(users_config)
        (home / ".ssh" / "config").chmod(0o600)
        wrapper = root / "ssh"
        wrapper.write_text(f'#!/bin/sh\nexec ssh -F "{home}/.ssh/config" "$@"\n')
        wrapper.chmod(0o755)
        env["LUMELO_SSH"] = str(wrapper)
        lumelo = [args.lumelo]

        log("install: the hook goes to devbox and connects the agent there")
        run(lumelo + ["remote", "install", "devbox"], env)
        remote_hook = remote_home / ".local" / "bin" / "lumelo-hook"
        if not os.access(remote_hook, os.X_OK):
            raise Failure(f"{remote_hook} was not installed")
        settings = (remote_home / ".claude" / "settings.json").read_text()
        if f"'{remote_hook}' claude" not in settings:
            raise Failure(f"Claude Code's settings on devbox don't run {remote_hook}:\n{settings}")
        if (remote_home / ".lumelo").stat().st_mode & 0o077:
            raise Failure("the folder of the forwarded socket is open to others")

        log("ssh --write: the user's file gains the forward, ssh reads it")
        run(lumelo + ["remote", "ssh", "devbox", "--write"], env)
        written = (home / ".ssh" / "config").read_text()
        forwarded = remote_home / ".lumelo" / "agents.sock"
        local = runtime / "lumelo" / "agents.sock"
        if not written.startswith(users_config) or f"RemoteForward {forwarded} {local}" not in written:
            raise Failure(f"~/.ssh/config is not the user's file plus the forward:\n{written}")

        listener = Listener(local)
        sessions.append(Session(env))
        wait_until(lambda: reaches(forwarded), "the forwarded socket on devbox")

        log("lines written on devbox arrive here, in order and all of them")
        count = 500
        with connect(forwarded) as client:
            for i in range(count):
                client.sendall(f'{{"source":"claude","state":"working","session":"s{i}"}}\n'.encode())
        expected = [f'{{"source":"claude","state":"working","session":"s{i}"}}' for i in range(count)]
        wait_until(lambda: len(listener.received()) >= count, f"{count} lines")
        if listener.received() != expected:
            raise Failure("lines were lost or reordered on the way")

        log("another user cannot reach the forwarded socket")
        if not ensure_other_user():
            raise Failure(f"could not create {OTHER_USER}")
        refusal = as_other_user_connect(forwarded)
        if refusal is None:
            raise Failure(f"{OTHER_USER} reached the forwarded socket")

        log("the forward going away and coming back")
        sessions.pop().end()
        wait_until(lambda: not reaches(forwarded), "the forward to end")
        # The old socket file stays behind; the server's StreamLocalBindUnlink
        # replaces it (the client's applies to its own listeners only).
        sessions.append(Session(env))
        wait_until(lambda: reaches(forwarded), "the forward to come back")
        with connect(forwarded) as client:
            client.sendall(b'{"source":"codex","state":"waiting","session":"again"}\n')
        wait_until(lambda: listener.received()[-1:] ==
                   ['{"source":"codex","state":"waiting","session":"again"}'], "the line after")
        sessions.pop().end()
        listener.close()
        local.unlink()

        log("the real hook on devbox reaches the real Lumelo here, in order")
        start_bus(root, env, processes)
        app_env = dict(env, QT_QPA_PLATFORM="offscreen", LUMELO_SYSFS=str(root / "no-sysfs"))
        processes.append(subprocess.Popen([args.lumelo], env=app_env, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(local.exists, "Lumelo's agents socket")
        sessions.append(Session(env))
        wait_until(lambda: reaches(forwarded), "the forward to Lumelo")
        # What Claude Code on devbox runs, as its settings there say; no bus there.
        remote_env = {"PATH": env["PATH"], "HOME": str(remote_home)}
        for event, activity in (("PreToolUse", "working"), ("Stop", "needsYou"),
                                ("UserPromptSubmit", "working"), ("SessionEnd", "idle")):
            run([str(remote_hook), "claude"], remote_env,
                input=f'{{"hook_event_name":"{event}","session_id":"r1"}}')
            wait_until(lambda: agent_activity(env) == activity, f"{event} to show as {activity}")

        log("ssh --remove: the user's file comes back byte for byte")
        run(lumelo + ["remote", "ssh", "devbox", "--remove"], env)
        if (home / ".ssh" / "config").read_text() != users_config:
            raise Failure("~/.ssh/config is not as the user left it")
        log("passed")
        return 0
    except Skip as skip:
        log(f"skipped: {skip}")
        return SKIP
    except Failure as failure:
        log(f"FAILED: {failure}")
        for session in sessions:
            if session.process.poll() is not None:
                log("ssh said: " + session.process.stderr.read().decode())
        return 1
    finally:
        for session in sessions:
            session.end()
        for process in reversed(processes):
            process.terminate()
            process.wait(10)
        if sshd:
            sshd.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
