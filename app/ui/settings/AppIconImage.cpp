/*
 * Draws the application icon centred in the widget with a soft shadow below it. The shadow is the
 * icon's own shape tinted translucent black, padded, blurred, then drawn a little lower, before
 * the icon is drawn on top. sizeHint reserves twice the shadow radius on every side so the blur
 * has room.
 */
#include "ui/settings/AppIconImage.h"

#include <QApplication>
#include <QPainter>

#include "ui/controls/Paint.h"

namespace lumelo {

namespace {

constexpr int kShadowRadius = 10;
constexpr int kShadowDrop = 6;

}  // namespace

QIcon appIcon() {
    return QIcon(QStringLiteral(":/app/com.quarnfield.lumelo.svg"));
}

AppIconImage::AppIconImage(int side, QWidget* parent) : QWidget(parent), side_(side) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Application icon"));
}

QSize AppIconImage::sizeHint() const {
    // Room for the shadow on every side.
    const int margin = 2 * kShadowRadius;
    // For example, a side of 96 gives 96 + 2 × 20 = 136 px square.
    return {side_ + 2 * margin, side_ + 2 * margin};
}

void AppIconImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double dpr = devicePixelRatioF();
    // Uses the window icon when one is set and falls back to the bundled SVG otherwise.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) {
        icon = appIcon();
    }
    const QPixmap pixmap = icon.pixmap(QSize(side_, side_), dpr);
    const QRect target((width() - side_) / 2, (height() - side_) / 2, side_, side_);

    // Black at 30 %, blurred, 6 down.
    QImage shadow(pixmap.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter s(&shadow);
        s.drawPixmap(0, 0, pixmap);
        // SourceIn keeps only the icon's alpha and replaces every colour with 30 % black.
        s.setCompositionMode(QPainter::CompositionMode_SourceIn);
        s.fillRect(shadow.rect(), QColor(0, 0, 0, int(0.3 * 255)));
    }
    // The pad is in device pixels; after setDevicePixelRatio(dpr) it measures kShadowRadius
    // logical pixels, which is why the draw point below subtracts kShadowRadius. The blur radius
    // is half the pad, so the blur stays inside the padding.
    const double pad = kShadowRadius * dpr;
    QImage padded(shadow.width() + int(2 * pad), shadow.height() + int(2 * pad),
                  QImage::Format_ARGB32_Premultiplied);
    padded.fill(Qt::transparent);
    QPainter(&padded).drawImage(QPointF(pad, pad), shadow);
    QImage soft = paint::blurred(padded, kShadowRadius * dpr / 2);
    soft.setDevicePixelRatio(dpr);
    // Adding kShadowDrop moves the shadow 6 px below the icon.
    p.drawImage(QPointF(target.left() - kShadowRadius, target.top() - kShadowRadius + kShadowDrop),
                soft);
    p.drawPixmap(target, pixmap);
}

}  // namespace lumelo
