/*
 * A push button that calls `open` with its tab when clicked, and stays disabled when no function
 * is given.
 */
#include "ui/controls/OpenSettingsButton.h"

namespace lumelo {

OpenSettingsButton::OpenSettingsButton(OpenSettings open, std::optional<SettingsTab> tab,
                                       QWidget* parent)
    : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setEnabled(bool(open));
    if (open) {
        connect(this, &QPushButton::clicked, this, [open = std::move(open), tab] { open(tab); });
    }
}

}  // namespace lumelo
