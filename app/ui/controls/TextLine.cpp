/*
 * Renders its text once into a pixmap at the widget's size and device ratio, and repaints by
 * copying that pixmap. setText drops the pixmap, so the next paint rebuilds it.
 */
#include "ui/controls/TextLine.h"

#include <QPainter>
#include <cmath>

namespace lumelo {

TextLine::TextLine(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font);
}

void TextLine::setText(const QString& text) {
    // Equal text returns early and keeps the cached image.
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    image_ = QPixmap();
    update();
}

QSize TextLine::sizeHint() const {
    const QFontMetrics m(font());
    return QSize(m.horizontalAdvance(text_), m.height());
}

void TextLine::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    // A resize also rebuilds, because the text is centred in the whole rect.
    if (image_.isNull() || image_.deviceIndependentSize() != QSizeF(size())) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setFont(font());
        p.setPen(color_);
        p.drawText(rect(), Qt::AlignCenter, text_);
        p.end();
        image_ = QPixmap::fromImage(image);
    }
    QPainter(this).drawPixmap(0, 0, image_);
}

}  // namespace lumelo
