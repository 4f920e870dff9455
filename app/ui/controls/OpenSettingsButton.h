#pragma once

#include <QPushButton>
#include <functional>
#include <optional>

#include "SettingsTab.h"

namespace lumelo {

// Opens the settings window on a tab (the one last shown when none is given)
// and brings it forward.
using OpenSettings = std::function<void(std::optional<SettingsTab>)>;

// A button that opens the settings window, on `tab` when given. Until the
// application gives it a way to do that, it is disabled rather than pretending.
class OpenSettingsButton : public QPushButton {
    Q_OBJECT
  public:
    OpenSettingsButton(OpenSettings open, std::optional<SettingsTab> tab = {},
                       QWidget* parent = nullptr);
};

}  // namespace lumelo
