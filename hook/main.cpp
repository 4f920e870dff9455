#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "AgentNotification.h"
#include "HookCommand.h"

namespace {

// The hook event, bounded in size and time (the agent waits for us): input
// that is too large or never ends reads as none, which posts nothing.
std::string readStandardInput() {
    return lumelo::hook::readBoundedInput(STDIN_FILENO, lumelo::hook::maxInputBytes,
                                          lumelo::hook::inputTimeLimitMs)
        .value_or("");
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

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    // The exit status is always 0: a closed standard error must not kill us.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::vector<std::string_view> words(argv + 1, argv + argc);
        return lumelo::hook::runHook(words, readStandardInput, writeStandardError,
                                     [](const lumelo::hook::AgentNotification& notification) {
                                         lumelo::hook::postAgentNotification(notification, 450ms);
                                     });
    } catch (...) {
        return 0;
    }
}
