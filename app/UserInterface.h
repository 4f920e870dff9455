#pragma once

namespace lumelo {

class AppModel;

// Builds the tray icon and the windows for `model` and sets its
// showMainWindow. Provided by the user-interface library (lumelo_ui) when it
// is part of the build; the application runs headless without it.
void installUserInterface(AppModel& model);

}  // namespace lumelo
