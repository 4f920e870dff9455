#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "LightChooser.h"

class QComboBox;
class QLabel;

namespace lumelo {

// One entry of the light picker: what it shows and the LED it chooses ("" for
// Automatic).
struct LightPickerItem {
    std::string title;
    std::string ledName;
    bool operator==(const LightPickerItem&) const = default;
};

// "Automatic", then every LED as "NAME (kind)"; a chosen LED that is not
// there keeps an entry of its own, "NAME (not there)", so the choice shows.
std::vector<LightPickerItem> lightPickerItems(const std::vector<LedInfo>& lights,
                                              const std::string& chosen);

// The light rows of the Logo settings: "This computer" with what the light is
// now ("Controlling the logo light (NAME)", why the LED is not in use, or that
// the light is simulated), and the "Light" picker, bound to "ledName" through
// the chooser (which must outlive the picker).
class LightPicker : public QWidget {
    Q_OBJECT

  public:
    explicit LightPicker(LightChooser& chooser, QWidget* parent = nullptr);
    ~LightPicker() override;

    // Lists the LEDs again (when the settings are shown).
    void refresh();

    QComboBox* box() const { return box_; }
    QLabel* status() const { return status_; }

  private:
    void picked(int index);
    void showStatus();

    LightChooser& chooser_;
    QComboBox* box_;
    QLabel* status_;
    int statusId_;
    bool filling_ = false;
};

}  // namespace lumelo
