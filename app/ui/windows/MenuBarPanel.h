#pragma once

#include <QWidget>
#include <functional>

#include "ui/controls/OpenSettingsButton.h"

namespace lumelo {

class EffectPicker;
class EngineBridge;
class FinishSetting;
class HardwareBadge;
class LabeledSlider;
class LidStage;
class PowerToggle;

// The tray icon's panel: title and power switch, the live lid, brightness,
// the compact effect grid and three commands. 320 wide.
class MenuBarPanel : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> openMain;
        OpenSettings openSettings;  // empty while there is no settings window
        std::function<void()> quit;
    };
    MenuBarPanel(EngineBridge& engine, FinishSetting& finish, Actions actions,
                 QWidget* parent = nullptr);

    LabeledSlider* brightnessSlider() const { return brightness_; }
    EffectPicker* picker() const { return picker_; }
    HardwareBadge* badge() const { return badge_; }
    PowerToggle* power() const { return power_; }
    LidStage* lidStage() const { return stage_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void sync();

    EngineBridge& engine_;
    Actions actions_;
    HardwareBadge* badge_;
    PowerToggle* power_;
    LidStage* stage_;
    LabeledSlider* brightness_;
    EffectPicker* picker_;
};

}  // namespace lumelo
