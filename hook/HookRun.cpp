#include "HookRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lumelo/contract/AgentWire.h"

namespace lumelo::hook {

namespace {

// The hook event, bounded in size and time (the agent waits for us): input
// that is too large or never ends reads as none, which posts nothing.
std::string readStandardInput() {
    return readBoundedInput(STDIN_FILENO, maxInputBytes, inputTimeLimitMs).value_or("");
}

// Standard error without iostreams, whose start-up every run would pay for.
void writeStandardError(std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(STDERR_FILENO, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

// How long the agent may wait for the report, and how long a detached helper
// keeps trying after that when the way was too busy to take it in time.
constexpr auto deliverBudget = std::chrono::milliseconds(450);
constexpr auto helperBudget = std::chrono::seconds(10);

// A lost `ended` or `waiting` leaves the light wrong; a lost `working` is
// followed by the next one.
bool mustArrive(const AgentNotification& report) {
    return report.state == agent_wire::toString(agent_wire::Report::ended) ||
           report.state == agent_wire::toString(agent_wire::Report::waiting);
}

// A report that must arrive but did not in time (hundreds of hooks at once
// on a loaded machine) is handed to a child that leaves the agent's session
// and output behind, so the agent is released now and the child tries again
// until helperBudget runs out.
void keepTryingDetached(const AgentNotification& report, const Deliver& deliver) {
    if (::fork() != 0) {
        return;  // the parent, or no child: done either way
    }
    ::setsid();
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            ::dup2(null, fd);
        }
    }
    // A busy way gets a moment before each try, longer each time.
    const auto giveUp = std::chrono::steady_clock::now() + helperBudget;
    for (auto pause = std::chrono::milliseconds(500); std::chrono::steady_clock::now() < giveUp;
         pause = std::min(pause * 2, std::chrono::milliseconds(2000))) {
        std::this_thread::sleep_for(pause);
        if (deliver(report, deliverBudget * 4)) {
            break;
        }
    }
    ::_exit(0);
}

}  // namespace

int runHookProcess(int argc, char** argv, const Deliver& deliver) {
    using namespace std::chrono_literals;
    // The exit status is always 0: a closed standard error must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::vector<std::string_view> words(argv + 1, argv + argc);
        return runHook(words, readStandardInput, writeStandardError,
                       [&deliver](const AgentNotification& report) {
                           const auto start = std::chrono::steady_clock::now();
                           // A quick failure (nobody listening, text it cannot
                           // carry) is final; only a busy way is worth waiting for.
                           if (!deliver(report, deliverBudget) &&
                               std::chrono::steady_clock::now() - start >= deliverBudget - 50ms &&
                               mustArrive(report)) {
                               keepTryingDetached(report, deliver);
                           }
                       });
    } catch (...) {
        return 0;
    }
}

}  // namespace lumelo::hook
