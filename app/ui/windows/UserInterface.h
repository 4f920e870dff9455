#pragma once

#include <QObject>
#include <memory>

#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

class AppModel;

// Builds the tray icon and the windows for `model` and sets its
// showMainWindow; the windows live as long as the returned object, which
// must go before the model. `defaults` holds the lid finish and the presence
// choice. Provided by the user-interface library (lumelo_ui) when it is part
// of the build; the application runs headless without it.
std::unique_ptr<QObject> installUserInterface(AppModel& model, SettingsStore& defaults);

}  // namespace lumelo
