/*
 * Delivers a GlowCommand: an installed handler takes it outright. Otherwise an open command goes
 * to openUrl with true, and any other command is posted as a notification while the app runs, or
 * else opened by URL with false.
 */
#include "lumelo/platform/CommandSender.h"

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
    if (transport_.notifications && transport_.isAppRunning && transport_.isAppRunning()) {
        transport_.notifications->post(command.notificationName());
        return;
    }
    if (transport_.openUrl) {
        transport_.openUrl(command.url(), false);
    }
}

}  // namespace lumelo
