#pragma once

#include <QObject>
#include <memory>

#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

class AppModel;
class ColorSchemePreference;
class LoginService;
class Updater;

// What the settings window changes besides the defaults; each may be missing.
// They must outlive the user interface.
struct UserInterfaceServices {
    LoginService* login = nullptr;
    // The interface shows its results.
    Updater* updater = nullptr;
    // The desktop's light or dark wish; without it, Qt's palette decides.
    ColorSchemePreference* colorScheme = nullptr;
};

// Builds the tray icon and the windows for `model` and sets its
// showMainWindow, showSettings and showsTrayIcon; the windows live as long as
// the returned object, which must go before the model. `defaults` holds the
// lid finish, the presence choice and the settings tab. Provided by the
// user-interface library (lumelo_ui) when it is part of the build; the
// application runs headless without it.
std::unique_ptr<QObject> installUserInterface(AppModel& model, SettingsStore& defaults,
                                              UserInterfaceServices services = {});

}  // namespace lumelo
