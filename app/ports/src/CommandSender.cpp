#include "lumelo/ports/CommandSender.h"

#include <algorithm>

namespace lumelo {

void CommandSender::send(const GlowCommand& command) {
    if (handler_) {
        handler_(command);
        return;
    }
    if (command.kind() == GlowCommand::Kind::open) {
        if (transport_.openUrl) {
            transport_.openUrl(command.url(), true);
        }
        return;
    }
    // The application observes only the commands of GlowCommand::all(); any
    // other one (brightness 37) would be posted into the void, so it takes
    // the URL way even while the application runs.
    const auto& observed = GlowCommand::all();
    const bool isObserved = std::find(observed.begin(), observed.end(), command) != observed.end();
    if (isObserved && transport_.notifications && transport_.isAppRunning &&
        transport_.isAppRunning()) {
        transport_.notifications->post(command.notificationName());
        return;
    }
    if (transport_.openUrl) {
        transport_.openUrl(command.url(), false);
    }
}

}  // namespace lumelo
