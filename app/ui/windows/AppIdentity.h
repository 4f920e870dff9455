#pragma once

#include <QString>

namespace lumelo::app_identity {

// The desktop entry the windows belong to: the name of
// com.quarnfield.lumelo.desktop without ".desktop", which Wayland compositors
// take as the application id.
QString desktopEntry();
// The X11 window class of every window (WM_CLASS), which the desktop entry
// names as its StartupWMClass so taskbars link the windows to the launcher.
QString windowClass();

// Gives the application both, before it shows its first window.
void apply();

}  // namespace lumelo::app_identity
