/*
 * Decides whether the desktop can show a tray icon and reports when that changes. The constructor
 * records whether the watcher name is owned on the session bus, then follows owner changes. It
 * emits availabilityChanged when the name appears or vanishes, and replaced when a different owner
 * takes it over. available() rejects platforms other than X11 and Wayland, trusts the watcher when
 * one is present, and on X11 otherwise looks for an owner of the tray selection.
 */
#include "ui/windows/TrayHost.h"

#include <xcb/xcb.h>

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <cstdlib>
#include <string>

namespace lumelo {

namespace {

// An X11 tray owns the selection _NET_SYSTEM_TRAY_S<screen>.
bool x11TrayPresent() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // If the display string cannot be parsed, screen 0 is used.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    // Passing 1 asks only for an atom that already exists, so the lookup itself never creates one.
    auto* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (!atom) {
        return false;
    }
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE) {
        return false;  // never interned: nobody ever owned it
    }
    auto* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

}  // namespace

TrayHost::TrayHost(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      watcher_(QString::fromLatin1(watcherService), bus, QDBusServiceWatcher::WatchForOwnerChange) {
    // A disconnected bus leaves watcherPresent_ false until an owner change says otherwise.
    if (auto* interface = bus.isConnected() ? bus.interface() : nullptr) {
        watcherPresent_ = interface->isServiceRegistered(QString::fromLatin1(watcherService));
    }
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                const bool present = !newOwner.isEmpty();
                if (present != watcherPresent_) {
                    watcherPresent_ = present;
                    emit availabilityChanged();
                } else if (present && oldOwner != newOwner) {
                    emit replaced();
                }
            });
}

bool TrayHost::available() const {
    const QString platform = QGuiApplication::platformName();
    const bool x11 = platform == QLatin1String("xcb");
    if (!x11 && !platform.startsWith(QLatin1String("wayland"))) {
        return false;  // offscreen and the like draw no tray icons
    }
    if (watcherPresent_) {
        return true;
    }
    // Without a watcher, Wayland yields false here; X11 needs both the selection owner and Qt's
    // own check.
    return x11 && x11TrayPresent() && QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace lumelo
