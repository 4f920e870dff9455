#include "ui/controls/OpenSettingsButton.h"

namespace lumelo {

OpenSettingsButton::OpenSettingsButton(std::function<void()> open, QWidget* parent)
    : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setEnabled(bool(open));
    if (open) {
        connect(this, &QPushButton::clicked, this, [open = std::move(open)] { open(); });
    }
}

}  // namespace lumelo
