/*
 * Implements the widget's two buttons and a shared helper that draws a named symbol centred in a
 * widget. Each button keeps one flag, lit or selected, does nothing when it is set to its current
 * value, repaints when it changes, and picks its colours from it in paintEvent. Neither button
 * takes keyboard focus.
 */
#include "WidgetButtons.h"

#include <QPainter>
#include <cmath>

#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"

namespace lumelo {

int symbolPixels(double pointSize) {
    // Symbols are 15 percent larger than the point size, rounded to the nearest pixel: 13 points
    // gives 15 pixels and 14 gives 16.
    return int(std::lround(pointSize * 1.15));
}

namespace {

void drawSymbol(QPainter& p, const QWidget& widget, const QString& name, const QColor& color,
                double pointSize) {
    const int side = symbolPixels(pointSize);
    const QRectF frame(widget.rect());
    // The centring uses half the side as a double, so an odd side puts the pixmap on a half-pixel
    // position.
    p.drawPixmap(QPointF(frame.center().x() - side / 2.0, frame.center().y() - side / 2.0),
                 symbols::pixmap(name, color, side, widget.devicePixelRatioF()));
}

}  // namespace

PowerButton::PowerButton(QWidget* parent) : QAbstractButton(parent) {
    // The size is fixed to the 28 by 28 hint, which GlowWidgetView also reads to right-align the
    // button.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    // The button starts lit, matching the default of lit_, so the name reads "Turn off" until
    // setLit(false).
    setAccessibleName(QStringLiteral("Turn off"));
}

void PowerButton::setLit(bool lit) {
    if (lit == lit_) {
        return;
    }
    lit_ = lit;
    // The accessible name names the action a click would take, not the current state.
    setAccessibleName(lit ? QStringLiteral("Turn off") : QStringLiteral("Turn on"));
    update();
}

void PowerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(lit_ ? paint::white(1) : paint::white(0.12));
    p.drawEllipse(QRectF(rect()));
    drawSymbol(p, *this, QStringLiteral("power"), lit_ ? QColor(Qt::black) : QColor(Qt::white), 13);
}

EffectCell::EffectCell(GlowEffect effect, QWidget* parent)
    : QAbstractButton(parent), effect_(effect) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(paint::qs(glow_effect::title(effect)));
}

void EffectCell::setSelected(bool selected) {
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    update();
}

void EffectCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(paint::continuousRect(QRectF(rect()), 10),
               selected_ ? paint::white(1) : paint::white(0.08));
    drawSymbol(p, *this, paint::qs(glow_effect::symbol(effect_)),
               selected_ ? QColor(Qt::black) : QColor(Qt::white), 14);
}

}  // namespace lumelo
