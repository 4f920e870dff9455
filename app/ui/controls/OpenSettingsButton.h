#pragma once

#include <QPushButton>
#include <functional>

namespace lumelo {

// Opens the settings window on the tab last shown. Until the application
// gives it a way to do that, it is disabled rather than pretending.
class OpenSettingsButton : public QPushButton {
    Q_OBJECT
  public:
    OpenSettingsButton(std::function<void()> open, QWidget* parent = nullptr);
};

}  // namespace lumelo
