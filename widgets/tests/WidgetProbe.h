#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QRect>
#include <vector>

#include "GlowWidgetView.h"

namespace lumelo::testing {

// Where the button with the accessibility label `name` sits in `view`; an
// invalid rectangle when there is none.
inline QRect buttonArea(GlowWidgetView& view, const QString& name) {
    for (auto* button : view.findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == name) {
            return QRect(button->mapTo(&view, QPoint(0, 0)), button->size());
        }
    }
    return {};
}

inline QRect stepArea(GlowWidgetView& view, int percent) {
    return buttonArea(view, QStringLiteral("%1% brightness").arg(percent));
}

// Which brightness steps an image of a widget laid out like `layout` shows
// lit, judged by the trailing part of each step (the sun covers the leading
// part of the first).
inline std::vector<bool> litSteps(const QImage& image, GlowWidgetView& layout) {
    std::vector<bool> lit;
    for (int percent : glow_state::brightnessSteps) {
        const QRect step = stepArea(layout, percent);
        lit.push_back(qGray(image.pixel(step.right() - 4, step.center().y())) > 200);
    }
    return lit;
}

}  // namespace lumelo::testing
