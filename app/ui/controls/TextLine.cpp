#include "ui/controls/TextLine.h"

#include <QPainter>
#include <cmath>

#include "ui/controls/Paint.h"

namespace lumelo {

TextLine::TextLine(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font);
}

void TextLine::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    setAccessibleName(text);
    image_ = QPixmap();
    update();
}

QSize TextLine::sizeHint() const {
    const QFontMetricsF m(font());
    return QSize(int(std::ceil(paint::tabularWidth(m, text_))), int(std::ceil(m.height())));
}

void TextLine::paintEvent(QPaintEvent*) {
    const double dpr = devicePixelRatioF();
    if (image_.isNull() || image_.deviceIndependentSize() != QSizeF(size())) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setFont(font());
        p.setPen(color_);
        paint::drawTabular(p, rect(), Qt::AlignCenter, text_);
        p.end();
        image_ = QPixmap::fromImage(image);
    }
    QPainter(this).drawPixmap(0, 0, image_);
}

}  // namespace lumelo
