#pragma once

#include "lumelo/storage/SettingsStore.h"

class QWidget;

namespace lumelo {

// Where the application shows itself, from "showsDockIcon" and
// "showsMenuBarIcon" (both true when absent).
enum class PresenceChoice { both, menuBar, dock };

PresenceChoice presenceChoice(const SettingsStore& store);
bool showsMenuBarIcon(const SettingsStore& store);

// Menu bar only: the window stays out of the taskbar and the task switcher.
// Call before the window is first shown.
void applyPresence(QWidget& window, PresenceChoice choice);

}  // namespace lumelo
