#pragma once

#include <QDBusConnection>
#include <string>

#include "lumelo/ports/CommandSender.h"

namespace lumelo {

// Opens a URL with the desktop's handler for its scheme (`gio open`, else
// `xdg-open`), detached. Command URLs never raise a window in Lumelo, so
// `activate` needs no special treatment here.
void openUrlOnDesktop(const std::string& url, bool activate);

// The transport of a process outside the application: notifications on the
// session bus, "running" meaning the application's bus name has an owner.
CommandSender::Transport busCommandTransport(
    NotificationCenter& notifications, QDBusConnection bus,
    std::function<void(const std::string&, bool)> openUrl = openUrlOnDesktop);

}  // namespace lumelo
