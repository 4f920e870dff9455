#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "HookCommand.h"

// The agents socket from the hook's side (lumelo/contract/AgentsSocket.h):
// where to find it and how one report is written there. Plain POSIX, so
// that the relay build of the hook carries it without any library of ours.
namespace lumelo::hook {

// Reads one environment variable; empty when unset (getenv in the programs).
using ReadEnvironment = std::function<std::string(const char* name)>;

// Where a report may go besides the session bus.
struct SocketTarget {
    std::string path;     // empty: nowhere
    bool forced = false;  // named by LUMELO_AGENTS_SOCKET: the bus is not tried
};

// LUMELO_AGENTS_SOCKET when set, else $HOME/.lumelo/agents.sock (the path an
// SSH RemoteForward binds); nowhere without either.
SocketTarget agentsSocketTarget(const ReadEnvironment& environment);

// Whether `path` is a socket of this user (as sshd makes a forward), which
// makes the fixed path worth a try.
bool isOwnSocket(const std::string& path);

// The report as one line of the socket: a JSON object with source, state,
// session and host, then a line feed. Text that is not UTF-8 is mended.
std::string agentSocketLine(const AgentNotification& report, std::string_view host);

// This machine's host name; empty when it cannot be told.
std::string hostName();

// Connects to the socket at `path` without blocking, writes `line` and
// closes, all within `budget` (a full listen queue is tried again until
// then). True when every byte went out. Never throws, never raises SIGPIPE.
bool sendToAgentsSocket(const std::string& path, std::string_view line,
                        std::chrono::milliseconds budget);

}  // namespace lumelo::hook
