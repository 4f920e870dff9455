#include "ui/windows/Presence.h"

#include <QWidget>

namespace lumelo {

PresenceChoice presenceChoice(const SettingsStore& store) {
    if (!store.boolValue("showsDockIcon").value_or(true)) {
        return PresenceChoice::menuBar;
    }
    if (!store.boolValue("showsMenuBarIcon").value_or(true)) {
        return PresenceChoice::dock;
    }
    return PresenceChoice::both;
}

bool showsMenuBarIcon(const SettingsStore& store) {
    return store.boolValue("showsMenuBarIcon").value_or(true);
}

void applyPresence(QWidget& window, PresenceChoice choice) {
    // A tool window is kept out of the taskbar and pager by the window manager.
    const Qt::WindowType type = choice == PresenceChoice::menuBar ? Qt::Tool : Qt::Window;
    const Qt::WindowFlags flags = window.windowFlags();
    if ((flags & Qt::WindowType_Mask) != type) {
        window.setWindowFlags((flags & ~Qt::WindowType_Mask) | type);
    }
}

}  // namespace lumelo
