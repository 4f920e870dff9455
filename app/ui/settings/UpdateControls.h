#pragma once

#include <QPushButton>

#include "Updater.h"
#include "ui/controls/PowerToggle.h"

namespace lumelo {

// "Check for Updates…": runs a check; disabled while the updater cannot check.
// The updater must outlive the button.
class CheckForUpdatesButton : public QPushButton {
    Q_OBJECT
  public:
    explicit CheckForUpdatesButton(Updater& updater, QWidget* parent = nullptr);
    ~CheckForUpdatesButton() override;

  private:
    Updater& updater_;
    int observer_;
};

// "Check for updates automatically", bound to the updater's setting. The
// updater must outlive the switch.
class AutomaticUpdatesToggle : public Switch {
    Q_OBJECT
  public:
    explicit AutomaticUpdatesToggle(Updater& updater, QWidget* parent = nullptr);
    ~AutomaticUpdatesToggle() override;

    static QString title() { return QStringLiteral("Check for updates automatically"); }

  private:
    Updater& updater_;
    int observer_;
};

}  // namespace lumelo
