/*
 * Starts a private dbus-daemon with posix_spawn, reads the bus address it prints on stdout, and
 * ends and reaps it on `stop` or destruction. When given a socket path, it writes a configuration
 * file next to the socket, and the destructor deletes that file. On any failure `pid_` stays -1 or
 * `address_` stays empty, so `isRunning()` is false.
 */
#include "BusDaemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

extern char** environ;

namespace lumelo::testing {

BusDaemon::BusDaemon(const std::string& socketPath) {
    // `--print-address=1` prints the address on file descriptor 1, which the spawn actions map
    // onto the pipe.
    std::vector<std::string> args = {"/usr/bin/dbus-daemon", "--nofork", "--nosyslog",
                                     "--print-address=1"};
    if (socketPath.empty()) {
        args.emplace_back("--session");
    } else {
        configPath_ = socketPath + ".conf";
        // The policy lets clients own any name and eavesdrop, so tests can claim service names
        // such as `org.freedesktop.login1` on this bus.
        std::ofstream(configPath_) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << socketPath
                                   << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        args.push_back("--config-file=" + configPath_);
    }
    int out[2];
    // O_CLOEXEC keeps the pipe's own descriptors out of the daemon. The descriptor made by dup2
    // does not inherit the flag, so the daemon keeps its stdout.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The write end is already closed. Once the daemon's copy also closes, a read on the pipe
    // reports end of file instead of blocking.
    if (spawned != 0) {
        ::close(out[0]);
        pid_ = -1;
        return;
    }
    // The daemon prints its address once it listens.
    std::string line;
    pollfd fd{out[0], POLLIN, 0};
    // Reads until the first newline. Each poll waits at most 10 seconds, and end of file or a read
    // error also stops the loop.
    while (line.find('\n') == std::string::npos && ::poll(&fd, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // Output without a newline is dropped, which leaves the address empty.
    if (line.find('\n') != std::string::npos) {
        address_ = line.substr(0, line.find('\n'));
    }
}

BusDaemon::~BusDaemon() {
    stop();
    if (!configPath_.empty()) {
        std::remove(configPath_.c_str());
    }
}

// `pid_` is reset, so a second call or the destructor does nothing more.
void BusDaemon::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

}  // namespace lumelo::testing
