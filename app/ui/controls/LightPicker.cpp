#include "ui/controls/LightPicker.h"

#include <QAbstractItemView>
#include <algorithm>

#include "ui/controls/Paint.h"

namespace lumelo {

std::vector<LightPickerItem> lightPickerItems(const std::vector<LedInfo>& lights,
                                              const std::string& chosen) {
    std::vector<LightPickerItem> items{{"Automatic", ""}};
    for (const auto& led : lights) {
        items.push_back({led.name + " (" + std::string(ledKindTitle(led.kind)) + ")", led.name});
    }
    const bool missing = std::none_of(lights.begin(), lights.end(),
                                      [&](const LedInfo& led) { return led.name == chosen; });
    if (!chosen.empty() && missing) {
        items.push_back({chosen + " (not there)", chosen});
    }
    return items;
}

LightPicker::LightPicker(LightChooser& chooser, QWidget* parent)
    : QComboBox(parent), chooser_(chooser) {
    setAccessibleName(QStringLiteral("Light"));
    // As wide as the longest entry, within reason: a very long LED name shows
    // whole in the open list.
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setMaximumWidth(330);
    connect(this, &QComboBox::currentIndexChanged, this, &LightPicker::picked);
    statusId_ = chooser_.status().observe([this](const auto&) {
        if (view()->isVisible()) {
            stale_ = true;
        } else {
            refresh();
        }
    });
    refresh();
}

LightPicker::~LightPicker() {
    chooser_.status().unobserve(statusId_);
}

void LightPicker::refresh() {
    stale_ = false;
    filling_ = true;
    clear();
    const auto chosen = chooser_.chosenName();
    for (const auto& item : lightPickerItems(chooser_.lights(), chosen)) {
        addItem(paint::qs(item.title), paint::qs(item.ledName));
    }
    setCurrentIndex(std::max(0, findData(paint::qs(chosen))));
    filling_ = false;
}

void LightPicker::showPopup() {
    refresh();
    QComboBox::showPopup();
}

void LightPicker::hidePopup() {
    QComboBox::hidePopup();
    if (stale_) {
        refresh();
    }
}

void LightPicker::picked(int index) {
    if (filling_ || index < 0) {
        return;
    }
    chooser_.choose(itemData(index).toString().toStdString());
}

}  // namespace lumelo
