/*
 * Reads and writes the taskbar and tray presence settings and applies them to windows.
 * presenceChoice derives the choice from the two stored flags, checking the taskbar flag first.
 * AppPresence::choose writes both flags and emits changed. showsInTaskbar combines the choice with
 * tray availability, so a window is not left out of the taskbar when no tray icon can stand in for
 * it. applyPresence turns a decision into the skip-taskbar hint.
 */
#include "ui/windows/Presence.h"

#include <QWidget>

#include "ui/windows/TaskbarHints.h"

namespace lumelo {

PresenceChoice presenceChoice(const SettingsStore& store) {
    // If both flags are false, this check wins and the result is menuBar.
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

void applyPresence(QWidget& window, bool inTaskbar) {
    // An ordinary window with the window manager's skip hints: a tool window
    // would leave the taskbar only where the window manager chooses, and
    // would stay above the other windows.
    setSkipsTaskbar(window, !inTaskbar);
}

void applyPresence(QWidget& window, PresenceChoice choice) {
    applyPresence(window, choice != PresenceChoice::menuBar);
}

AppPresence::AppPresence(SettingsStore& store, std::function<bool()> trayAvailable, QObject* parent)
    : QObject(parent), store_(store), trayAvailable_(std::move(trayAvailable)) {}

void AppPresence::choose(Choice choice) {
    store_.setValue("showsMenuBarIcon", choice != Choice::dock);
    store_.setValue("showsDockIcon", choice != Choice::menuBar);
    emit changed(choice);
}

bool AppPresence::showsTrayIcon() const {
    return showsMenuBarIcon(store_) && trayAvailable();
}

bool AppPresence::showsInTaskbar() const {
    // With menuBar chosen but no tray available, showsTrayIcon() is false, so this returns true.
    return current() != Choice::menuBar || !showsTrayIcon();
}

QString presenceTitle(PresenceChoice choice) {
    switch (choice) {
        case PresenceChoice::both:
            return QStringLiteral("Taskbar and tray");
        case PresenceChoice::menuBar:
            return QStringLiteral("Tray only");
        case PresenceChoice::dock:
            return QStringLiteral("Taskbar only");
    }
    return {};
}

}  // namespace lumelo
