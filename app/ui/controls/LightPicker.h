#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "LightChooser.h"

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

// The "Light" picker of the Logo settings, bound to "ledName" through the
// chooser (which must outlive it). It lists the LEDs again whenever the light
// changes and each time it opens, so a light plugged in meanwhile shows.
class LightPicker : public QComboBox {
    Q_OBJECT

  public:
    explicit LightPicker(LightChooser& chooser, QWidget* parent = nullptr);
    ~LightPicker() override;

    void refresh();
    void showPopup() override;
    void hidePopup() override;

  private:
    void picked(int index);

    LightChooser& chooser_;
    int statusId_;
    bool filling_ = false;
    // The light changed while the list was open: list again once it closes.
    bool stale_ = false;
};

}  // namespace lumelo
