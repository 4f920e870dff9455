/*
 * Draws a fixed-size pill holding a glowing dot and a word: green and "Connected" for real
 * hardware, orange and "Simulated" otherwise. setHardware refreshes the tooltip, the accessible
 * name and description, the size hint and the painting whenever the flag changes.
 */
#include "ui/controls/HardwareBadge.h"

#include <QPainter>

#include "ui/controls/Paint.h"

namespace lumelo {

namespace {
// Dot diameter, the gap between dot and text, and the horizontal and vertical padding, in pixels.
constexpr double kDot = 6, kSpacing = 5, kPadH = 8, kPadV = 4;
// The dot's glow reaches this far past the dot.
constexpr double kGlow = 3;
}  // namespace

HardwareBadge::HardwareBadge(bool isHardware, QWidget* parent)
    : QWidget(parent), isHardware_(!isHardware) {
    setFont(paint::font(10, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setHardware(isHardware);
}

void HardwareBadge::setHardware(bool isHardware) {
    if (isHardware == isHardware_) {
        return;
    }
    isHardware_ = isHardware;
    setToolTip(isHardware ? QStringLiteral("Lumelo is controlling this laptop's logo light.")
                          : QStringLiteral("This laptop has no logo light that Lumelo can reach, "
                                           "so Lumelo shows a simulated one."));
    setAccessibleName(text());
    setAccessibleDescription(toolTip());
    updateGeometry();
    update();
}

QString HardwareBadge::text() const {
    return isHardware_ ? QStringLiteral("Connected") : QStringLiteral("Simulated");
}

QColor HardwareBadge::dotColor() const {
    return isHardware_ ? paint::green() : paint::orange();
}

QSize HardwareBadge::sizeHint() const {
    const QFontMetricsF m(font());
    // Width is 8 × 2 + 6 + 5 + the text's advance, so a 60 px word gives 87. Height is 4 × 2 + the
    // larger of the dot and the font height. toSize rounds, and one extra pixel of width is added.
    return QSizeF(kPadH * 2 + kDot + kSpacing + m.horizontalAdvance(text()),
                  kPadV * 2 + std::max(kDot, m.height()))
        .toSize()
        .grownBy(QMargins(0, 0, 1, 0));
}

void HardwareBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(paint::ink(0.06));
    // A radius of half the height gives fully round ends.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QPointF dot(box.left() + kPadH + kDot / 2, box.center().y());
    // The glow reaches 3 + 3 = 6 px from the dot's centre: full colour at the centre, 45% alpha at
    // 3 px (the dot's edge) and clear at 6 px. The solid dot is drawn over it.
    QRadialGradient glow(dot, kDot / 2 + kGlow);
    QColor c = dotColor();
    glow.setColorAt(0.0, c);
    c.setAlphaF(0.45f);
    glow.setColorAt(0.5, c);
    c.setAlphaF(0);
    glow.setColorAt(1.0, c);
    p.setBrush(glow);
    p.drawEllipse(dot, kDot / 2 + kGlow, kDot / 2 + kGlow);
    p.setBrush(dotColor());
    p.drawEllipse(dot, kDot / 2, kDot / 2);
    p.setPen(paint::secondary());
    // The text starts after the padding, the dot and the gap, at 8 + 6 + 5 = 19 px from the left.
    p.drawText(QRectF(box.left() + kPadH + kDot + kSpacing, box.top(),
                      box.width() - 2 * kPadH - kDot - kSpacing, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace lumelo
