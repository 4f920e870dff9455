#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AgentNotification.h"
#include "AgentSocket.h"
#include "HookConnection.h"
#include "HookRun.h"

namespace {

using namespace lumelo::hook;
using Clock = std::chrono::steady_clock;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool toSocket(const std::string& path, const AgentNotification& report,
              Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 && sendToAgentsSocket(path, agentSocketLine(report, hostName()), left);
}

// The session bus, where a Lumelo of this session listens; the agents socket
// when one was named (LUMELO_AGENTS_SOCKET), or when a forward from another
// machine's Lumelo is there and no Lumelo runs on this machine's bus.
bool deliver(const AgentNotification& report, std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    const SocketTarget socket = agentsSocketTarget(environment);
    if (socket.forced) {
        return toSocket(socket.path, report, deadline);
    }
    // Asked once: the helper that keeps trying asks nothing of /proc again.
    static const std::string agent = agentProcess();
    if (socket.path.empty() || !isOwnSocket(socket.path)) {
        return postAgentNotification(report, agent, budget) == lumelo::session_bus::Posted::yes;
    }
    switch (postAgentNotification(report, agent, budget / 2, true)) {
        case lumelo::session_bus::Posted::yes:
            return true;
        case lumelo::session_bus::Posted::noOwner:
        case lumelo::session_bus::Posted::no:
            break;
    }
    return toSocket(socket.path, report, deadline);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        const std::string line = "lumelo-hook " LUMELO_VERSION_TEXT "\n";
        [[maybe_unused]] auto written = ::write(STDOUT_FILENO, line.data(), line.size());
        return 0;
    }
    if (isConnectionCommand(std::vector<std::string_view>(argv + 1, argv + argc))) {
        return runConnectionProcess(argc, argv);
    }
    return runHookProcess(argc, argv, deliver);
}
