#include <chrono>
#include <cstdlib>
#include <string>

#include "AgentSocket.h"
#include "HookRun.h"

// lumelo-hook for machines without Lumelo (a server reached over SSH, a
// container): the same words and input, each report written to the agents
// socket that the Lumelo on the user's own computer listens at through a
// forward. Built without any shared library, so that this one file runs on
// any x86-64 Linux it is copied to.
namespace {

using namespace lumelo::hook;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool deliver(const AgentNotification& report, std::chrono::milliseconds budget) {
    const SocketTarget socket = agentsSocketTarget(environment);
    return !socket.path.empty() &&
           sendToAgentsSocket(socket.path, agentSocketLine(report, hostName()), budget);
}

}  // namespace

int main(int argc, char** argv) {
    return runHookProcess(argc, argv, deliver);
}
