/*
 * Keeps the old and the new text and a progress from 0 to 1 driven by a 250 ms animation. Each
 * animation step stores the value and repaints. Painting draws the old text at 1 - progress
 * opacity under the new text at progress opacity.
 */
#include "ui/controls/CrossFadeLabel.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumelo {

CrossFadeLabel::CrossFadeLabel(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font);
    fade_.setDuration(250);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        progress_ = v.toDouble();
        update();
    });
}

void CrossFadeLabel::setText(const QString& text) {
    // Setting the same text returns early, so repeated updates do not restart a running fade.
    if (text == text_) {
        return;
    }
    previous_ = text_;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    // A fade runs only when the label is visible and had text before. Otherwise, as with the first
    // setText, the new text shows at full opacity at once.
    if (isVisible() && !previous_.isEmpty()) {
        progress_ = 0;
        fade_.stop();
        fade_.start();
    } else {
        progress_ = 1;
    }
    update();
}

QSize CrossFadeLabel::sizeHint() const {
    const QFontMetricsF m(font());
    // The width fits the wider of the current and previous text, plus 2 px, so neither text is cut
    // off while both are drawn.
    const double w = std::max(m.horizontalAdvance(text_), m.horizontalAdvance(previous_));
    return QSize(int(std::ceil(w)) + 2, int(std::ceil(m.height())));
}

void CrossFadeLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(color_);
    const Qt::Alignment flags = alignment_ | Qt::AlignVCenter;
    auto draw = [&](const QString& s, double opacity) {
        p.setOpacity(opacity);
        // Each text is elided to the widget's width rather than clipped.
        p.drawText(rect(), flags, fontMetrics().elidedText(s, Qt::ElideRight, width()));
    };
    if (progress_ < 1) {
        draw(previous_, 1 - progress_);
    }
    draw(text_, progress_);
}

}  // namespace lumelo
