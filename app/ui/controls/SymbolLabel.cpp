/*
 * Lays out a recoloured symbol pixmap, a fixed 5 px gap, then the text. The size hint and the
 * painting use the same glyph-plus-gap sum.
 */
#include "ui/controls/SymbolLabel.h"

#include <QPainter>
#include <cmath>

#include "ui/controls/Symbols.h"

namespace lumelo {

namespace {
constexpr int kGap = 5;
int glyphSize(const QFont& font) {
    // A 13 px font gives lround(14.95) = 15 px. pixelSize() is -1 for a font sized in points, so
    // the font must be sized in pixels.
    return int(std::lround(font.pixelSize() * 1.15));
}
}  // namespace

SymbolLabel::SymbolLabel(const QString& symbol, const QString& text, const QFont& font,
                         const QColor& color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), text_(text), color_(color) {
    setFont(font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolLabel::sizeHint() const {
    const QFontMetrics m(font());
    const int g = glyphSize(font());
    return QSize(g + kGap + m.horizontalAdvance(text_), std::max(g, m.height()));
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int g = glyphSize(font());
    // Vertical centring uses integer division: a 15 px glyph in a 20 px row starts at y 2.
    p.drawPixmap(QPoint(0, (height() - g) / 2),
                 symbols::pixmap(symbol_, color_, g, devicePixelRatioF()));
    p.setPen(color_);
    p.drawText(QRect(g + kGap, 0, width() - g - kGap, height()), Qt::AlignLeft | Qt::AlignVCenter,
               text_);
}

}  // namespace lumelo
