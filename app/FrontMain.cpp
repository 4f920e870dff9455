// `lumelo`: what people, scripts, keyboard shortcuts and the desktop run. A
// light command for the running Lumelo (`lumelo toggle`, `lumelo effect
// candle`…) is posted from here, with nothing loaded but libsystemd, so that
// an action costs no more than the message it sends. The help is printed
// here too. Everything else, and a light command that can't be posted this
// way (no bus, Lumelo not running), goes to `lumelo-actions` with the same
// arguments, which handles every case.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "CommandLine.h"
#include "ProgramBeside.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/SessionBusPost.h"

using namespace lumelo;

namespace {

// Generous, as for the notification that `lumelo-actions` would send: only a
// stuck bus takes this long, and then the command is passed on.
constexpr std::chrono::milliseconds postBudget{2000};

// Posts the command when Lumelo runs and observes it as a notification.
bool postedToRunningApp(const command_line::Action& action) {
    const auto* send = std::get_if<command_line::Send>(&action);
    if (send == nullptr) {
        return false;
    }
    const auto& observed = GlowCommand::all();
    if (std::find(observed.begin(), observed.end(), send->command) == observed.end()) {
        return false;
    }
    return session_bus::postNotification(send->command.notificationName(), {}, bus::serviceName,
                                         std::chrono::steady_clock::now() + postBudget) ==
           session_bus::Posted::yes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto action = command_line::parse(arguments);
    if (auto status = command_line::runLocally(action, std::cout, std::cerr)) {
        return *status;
    }
    if (postedToRunningApp(action)) {
        return 0;
    }
    return becomeProgramBeside(LUMELO_ACTIONS, argv);
}
