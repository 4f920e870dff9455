/*
 * Fills the "Light" combo box from the chooser's LEDs, writes each pick back to the chooser, and
 * keeps the status line in step with the chooser's observable status. lightPickerItems builds the
 * entries, and refresh rebuilds the box from them. While it does, filling_ is set, so the index
 * changes that clearing and adding cause are not taken as picks. The observer registered in the
 * constructor is removed by its id in the destructor.
 */
#include "ui/controls/LightPicker.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <algorithm>

#include "ui/controls/Paint.h"

namespace lumelo {

std::vector<LightPickerItem> lightPickerItems(const std::vector<LedInfo>& lights,
                                              const std::string& chosen) {
    // Automatic comes first, with empty data.
    std::vector<LightPickerItem> items{{"Automatic", ""}};
    for (const auto& led : lights) {
        items.push_back({led.name + " (" + std::string(ledKindTitle(led.kind)) + ")", led.name});
    }
    const bool missing = std::none_of(lights.begin(), lights.end(),
                                      [&](const LedInfo& led) { return led.name == chosen; });
    // An empty choice means Automatic, so it gets no extra entry.
    if (!chosen.empty() && missing) {
        items.push_back({chosen + " (not there)", chosen});
    }
    return items;
}

LightPicker::LightPicker(LightChooser& chooser, QWidget* parent)
    : QWidget(parent), chooser_(chooser) {
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    status_ = paint::label({}, paint::font(13), paint::secondary(), this);
    status_->setWordWrap(true);
    form->addRow(QStringLiteral("This computer"), status_);
    box_ = new QComboBox(this);
    box_->setAccessibleName(QStringLiteral("Light"));
    form->addRow(QStringLiteral("Light"), box_);
    connect(box_, &QComboBox::currentIndexChanged, this, &LightPicker::picked);
    statusId_ = chooser_.status().observe([this](const auto&) { showStatus(); });
    refresh();
}

LightPicker::~LightPicker() {
    chooser_.status().unobserve(statusId_);
}

void LightPicker::refresh() {
    filling_ = true;
    box_->clear();
    const auto chosen = chooser_.chosenName();
    for (const auto& item : lightPickerItems(chooser_.lights(), chosen)) {
        box_->addItem(paint::qs(item.title), paint::qs(item.ledName));
    }
    // findData gives -1 when nothing matches; max turns that into 0, Automatic.
    box_->setCurrentIndex(std::max(0, box_->findData(paint::qs(chosen))));
    filling_ = false;
    showStatus();
}

void LightPicker::picked(int index) {
    // An index of -1 comes from the box being emptied.
    if (filling_ || index < 0) {
        return;
    }
    chooser_.choose(box_->itemData(index).toString().toStdString());
    // Rebuilds from what the chooser now reports, which may differ from the pick.
    refresh();
}

void LightPicker::showStatus() {
    status_->setText(paint::qs(lightStatusText(chooser_.status().get())));
}

}  // namespace lumelo
