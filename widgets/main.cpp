// lumelo-widgets: Lumelo's desktop widget as a process of its own. It reads
// Lumelo's saved settings (never writing them), shows them again on every
// reload request for its kind, and sends its buttons' commands to Lumelo.
#include <QApplication>
#include <QDBusConnection>
#include <iostream>
#include <memory>

#include "GlowStateFeed.h"
#include "WidgetOptions.h"
#include "WidgetPlacement.h"
#include "WidgetWindow.h"
#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusCommandTransport.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/SettingsLocation.h"
#include "lumelo/platform/TerminationSignals.h"
#include "lumelo/storage/JsonSettingsFile.h"

using namespace lumelo;

namespace {

// Builds the running widget in dependency order: the application, the placement store, the
// notification center, the command sender, the window, and then the feed that pushes state into
// the window. All of them live in this stack frame until the event loop returns.
int showWidget(int argc, char** argv, const widget_options::Show& show) {
    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("com.quarnfield.lumelo.widgets"));

    JsonSettingsFile placementFile(configHome() / bus::serviceName / "widget.json");
    WidgetPlacement placement(placementFile);
    // An explicit size wins over the stored one, and either way it is stored as the last family
    // shown.
    const WidgetFamily family = show.family.value_or(placement.family());
    placement.setFamily(family);

    auto bus = QDBusConnection::sessionBus();
    std::unique_ptr<NotificationCenter> notifications;
    BusNotificationCenter* busNotifications = nullptr;
    // Without a session bus, a local notification center is used instead, so the feed and the
    // sender still have a center to work with.
    if (bus.isConnected()) {
        notifications = std::make_unique<BusNotificationCenter>(bus);
        // The raw pointer keeps access to flush while ownership stays with the unique_ptr; it
        // stays null without a bus.
        busNotifications = static_cast<BusNotificationCenter*>(notifications.get());
    } else {
        notifications = std::make_unique<LocalNotificationCenter>();
    }
    // The sender is built before the window, whose lambda captures it by reference.
    CommandSender sender(busCommandTransport(*notifications, bus));
    WidgetWindow window(family, placement,
                        [&sender](const GlowCommand& command) { sender.send(command); });

    // Declared after the window, the feed is destroyed first, so its callback never reaches a
    // destroyed window.
    GlowStateFeed feed(defaultsFilePath(), *notifications,
                       [&window](const GlowState& state) { window.view().setState(state); });
    if (busNotifications) {
        busNotifications->flush();  // listening before the first read: no change slips by
    }
    // This first read shows the saved state before the window appears; later reads come only from
    // reload requests.
    feed.readNow();

    // Termination signals end the event loop normally, so the destructors run and the window still
    // saves a pending position.
    TerminationSignals terminationSignals([&app] { app.quit(); });
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Exit codes: 0 for help and version, 2 for a usage error, otherwise the event loop's result.
    const auto action = widget_options::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (std::holds_alternative<widget_options::ShowHelp>(action)) {
        std::cout << widget_options::helpText();
        return 0;
    }
    if (std::holds_alternative<widget_options::ShowVersion>(action)) {
        std::cout << "lumelo-widgets " << buildinfo::appVersion() << "\n";
        return 0;
    }
    if (auto* usage = std::get_if<widget_options::UsageError>(&action)) {
        std::cerr << usage->message << "\n";
        return 2;
    }
    // Only Show can remain at this point, so std::get cannot throw.
    return showWidget(argc, argv, std::get<widget_options::Show>(action));
}
