/*
 * Opens URLs on the desktop through gio when it is installed, else xdg-open. It also builds a
 * CommandSender transport whose app-running check queries the given bus.
 */
#include "lumelo/platform/BusCommandTransport.h"

#include <QProcess>
#include <QStandardPaths>

#include "lumelo/platform/BusInstance.h"

namespace lumelo {

// The flag is ignored. Start failures are not reported.
void openUrlOnDesktop(const std::string& url, bool) {
    const auto text = QString::fromStdString(url);
    if (!QStandardPaths::findExecutable("gio").isEmpty()) {
        QProcess::startDetached("gio", {"open", text});
    } else {
        QProcess::startDetached("xdg-open", {text});
    }
}

CommandSender::Transport busCommandTransport(
    NotificationCenter& notifications, QDBusConnection bus,
    std::function<void(const std::string&, bool)> openUrl) {
    CommandSender::Transport transport;
    transport.notifications = &notifications;
    // The bus is captured by copy and asked anew on each call.
    transport.isAppRunning = [bus] { return isAppRunning(bus); };
    transport.openUrl = std::move(openUrl);
    return transport;
}

}  // namespace lumelo
