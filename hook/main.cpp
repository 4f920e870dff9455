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

// Everything the agent writes, up to end of file; a broken input reads as
// what arrived before it broke.
std::string readStandardInput() {
    std::string input;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            input.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            return input;
        }
    }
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
                                     [](const lumelo::hook::AgentReport& report) {
                                         lumelo::hook::postAgentNotification(report, 450ms);
                                     });
    } catch (...) {
        return 0;
    }
}
