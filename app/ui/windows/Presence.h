#pragma once

#include <QObject>
#include <array>
#include <functional>

#include "lumelo/storage/SettingsStore.h"

class QWidget;

namespace lumelo {

// Where the application shows itself, from "showsDockIcon" (the taskbar) and
// "showsMenuBarIcon" (the tray), both true when absent.
enum class PresenceChoice { both, menuBar, dock };

PresenceChoice presenceChoice(const SettingsStore& store);
bool showsMenuBarIcon(const SettingsStore& store);

// Keeps `window` in or out of the taskbar and the pager, shown or not.
void applyPresence(QWidget& window, bool inTaskbar);
// Tray only keeps the window out of the taskbar.
void applyPresence(QWidget& window, PresenceChoice choice);

// The presence choice as the settings change it and the windows follow it,
// live. One per application; it never leaves Lumelo out of reach: without a
// tray on the desktop the windows stay in the taskbar, whatever the choice.
class AppPresence : public QObject {
    Q_OBJECT
  public:
    using Choice = PresenceChoice;
    static constexpr std::array<Choice, 3> allChoices = {Choice::both, Choice::menuBar,
                                                         Choice::dock};

    // `trayAvailable` tells whether the desktop can show a tray icon now.
    AppPresence(SettingsStore& store, std::function<bool()> trayAvailable,
                QObject* parent = nullptr);

    Choice current() const { return presenceChoice(store_); }
    // Writes both keys for `choice` (also when it is already in force) and
    // announces the change.
    void choose(Choice choice);

    bool trayAvailable() const { return trayAvailable_ && trayAvailable_(); }
    // The tray icon is wanted and a tray can show it.
    bool showsTrayIcon() const;
    // The windows belong in the taskbar: wanted there, or no tray icon to reach them by.
    bool showsInTaskbar() const;

    // Tells the windows and the settings that a tray came or went.
    void announceTrayChange() { emit trayChanged(); }

  signals:
    void changed(lumelo::PresenceChoice choice);
    void trayChanged();

  private:
    SettingsStore& store_;
    std::function<bool()> trayAvailable_;
};

// The title of a choice's tile: "Taskbar and tray", "Tray only", "Taskbar only".
QString presenceTitle(PresenceChoice choice);

}  // namespace lumelo
