/*
 * A checkable button painted by hand. Its look follows three animated values: selection_ from
 * setSelected, hover_ from entering and leaving, and bounce_, a pulse that runs on each visible
 * selection change. Each animation stores its value and repaints; the selection animation also
 * emits selectionAnimated so the picker can redraw the glow. The checked state mirrors isSelected_
 * for assistive technology, and the empty nextCheckState keeps clicks from changing it. All sizes
 * come from Metrics for the full or compact form.
 */
#include "ui/controls/EffectTile.h"

#include <QEasingCurve>
#include <QFocusEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <cmath>

#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"

namespace lumelo {

using paint::ink;

namespace {

struct Metrics {
    // Symbol size in points, the height of the symbol's frame, the gap from symbol to title, the
    // vertical padding and the corner radius.
    double symbolPt, symbolFrame, spacing, padV, radius;
};
Metrics metrics(bool compact) {
    // The compact form uses a smaller symbol and frame, no title gap, less padding and a tighter
    // radius.
    return compact ? Metrics{13, 18, 0, 8, 10} : Metrics{17, 22, 6, 11, 14};
}

// A critically damped spring of the given response settles in about 1.6
// responses; an out-cubic curve over that time follows it closely.
void springLike(QVariantAnimation& animation, double responseS) {
    // For example, a response of 0.25 s gives 400 ms and 0.15 s gives 240 ms.
    animation.setDuration(int(responseS * 1600));
    animation.setEasingCurve(QEasingCurve::OutCubic);
}

}  // namespace

EffectTile::EffectTile(GlowEffect effect, TileForm form, QWidget* parent)
    : QAbstractButton(parent), effect_(effect), compact_(form == TileForm::compact) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(paint::qs(glow_effect::blurb(effect)));
    setAccessibleName(paint::qs(glow_effect::title(effect)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A minimum width of 10 lets a row of tiles shrink well below the 30 or 68 px hint.
    setMinimumWidth(10);
    setCheckable(true);

    springLike(selectionAnimation_, 0.25);
    connect(&selectionAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) {
                selection_ = v.toDouble();
                update();
                emit selectionAnimated();
            });
    springLike(hoverAnimation_, 0.15);
    connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hover_ = v.toDouble();
        update();
    });
    // The bounce: up quickly, settle back.
    bounceAnimation_.setDuration(420);
    bounceAnimation_.setStartValue(0.0);
    // The peak comes at 30% of the run, about 126 ms into 420, and the value falls back to 0 by
    // the end.
    bounceAnimation_.setKeyValueAt(0.3, 1.0);
    bounceAnimation_.setEndValue(0.0);
    bounceAnimation_.setEasingCurve(QEasingCurve::InOutSine);
    connect(&bounceAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        bounce_ = v.toDouble();
        update();
    });
}

void EffectTile::setSelected(bool selected) {
    // An unchanged state returns early, so repeated syncs do not restart the bounce.
    if (selected == isSelected_) {
        return;
    }
    isSelected_ = selected;
    updateAccessibility();
    // A hidden tile jumps straight to the end value. It still emits selectionAnimated so that the
    // glow layer matches.
    if (!isVisible()) {
        selection_ = selected ? 1 : 0;
        update();
        emit selectionAnimated();
        return;
    }
    selectionAnimation_.stop();
    // Starting from the current selection_ lets a reversal carry on smoothly, for example from 0.4
    // back down to 0.
    selectionAnimation_.setStartValue(selection_);
    selectionAnimation_.setEndValue(selected ? 1.0 : 0.0);
    selectionAnimation_.start();
    bounceAnimation_.stop();
    // The bounce restarts on both selecting and deselecting.
    bounceAnimation_.start();
}

void EffectTile::updateAccessibility() {
    // Assistive technology reads the selection as the button's checked state.
    QSignalBlocker quiet(this);
    setChecked(isSelected_);
}

QSize EffectTile::sizeHint() const {
    const Metrics m = metrics(compact_);
    // The full form adds the title line: 11 × 2 + 22 + 6 + the title font's height. With a 15 px
    // height that gives 65. The compact form gives 8 × 2 + 18 = 34.
    double h = m.padV * 2 + m.symbolFrame;
    if (!compact_) {
        h += m.spacing + QFontMetricsF(paint::font(11, QFont::DemiBold)).height();
    }
    return QSize(compact_ ? 30 : 68, int(std::ceil(h)));
}

QSize EffectTile::minimumSizeHint() const {
    return QSize(10, sizeHint().height());
}

void EffectTile::enterEvent(QEnterEvent* event) {
    isHovering_ = true;
    hoverAnimation_.stop();
    // The animation starts from the current hover_, so a quick enter after a leave does not snap.
    hoverAnimation_.setStartValue(hover_);
    hoverAnimation_.setEndValue(1.0);
    hoverAnimation_.start();
    QAbstractButton::enterEvent(event);
}

void EffectTile::leaveEvent(QEvent* event) {
    isHovering_ = false;
    hoverAnimation_.stop();
    hoverAnimation_.setStartValue(hover_);
    hoverAnimation_.setEndValue(0.0);
    hoverAnimation_.start();
    QAbstractButton::leaveEvent(event);
}

void EffectTile::paintEvent(QPaintEvent*) {
    const Metrics m = metrics(compact_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const QPainterPath shape = paint::continuousRect(box, m.radius);
    const double s = selection_;

    // Plain fill: ink at 0.05, 0.1 while hovered; selected: solid ink
    // (white on dark, near black on light), shaded slightly toward the bottom.
    const bool dark = paint::scheme() == paint::Scheme::dark;
    // Hovering raises the plain fill's alpha from 0.05 to 0.1.
    p.fillPath(shape, ink(0.05 + 0.05 * hover_));
    if (s > 0) {
        QLinearGradient lit(box.topLeft(), box.bottomLeft());
        // The gradient's alpha is the selection itself, so the lit fill fades in over the plain
        // one.
        lit.setColorAt(0, dark ? paint::white(s) : paint::rgb(0.16, 0.16, 0.18, s));
        lit.setColorAt(1, dark ? paint::rgb(0.86, 0.86, 0.88, s) : paint::rgb(0.05, 0.05, 0.06, s));
        p.fillPath(shape, lit);
    }
    if (s < 1) {
        // The border fades as the selection rises and is gone at 1. The 0.5 px inset keeps the 1
        // px pen on whole pixels.
        p.setPen(QPen(ink(0.08 * (1 - s)), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(paint::continuousRect(box.adjusted(0.5, 0.5, -0.5, -0.5), m.radius - 0.5));
    }

    // Foreground: the text colour when plain, the window's when selected.
    const double fg = dark ? 1 - s : 0.12 + 0.88 * s;
    const QColor ink = paint::rgb(fg, fg, fg);
    // For example, 17 pt gives round(19.55) = 20 px, and 13 pt gives 15 px.
    const double symbolPx = std::round(m.symbolPt * 1.15);
    QRectF content(box.left() + 4, box.top() + m.padV, box.width() - 8, box.height() - 2 * m.padV);
    const QRectF symbolFrame(content.left(), content.top(), content.width(), m.symbolFrame);
    // At the bounce's peak the symbol grows by 22%, so 20 px becomes 24.4. It is rendered at
    // ceil(24.4) = 25 px and drawn into a 24.4 px square centred on the frame.
    const double scale = 1 + 0.22 * bounce_;
    const double side = symbolPx * scale;
    const QPixmap glyph = symbols::pixmap(paint::qs(glow_effect::symbol(effect_)), ink,
                                          int(std::ceil(side)), devicePixelRatioF());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRectF(symbolFrame.center().x() - side / 2, symbolFrame.center().y() - side / 2,
                        side, side),
                 glyph, QRectF(glyph.rect()));

    if (!compact_) {
        QFont f = paint::font(11, QFont::DemiBold);
        const QString title = paint::qs(glow_effect::title(effect_));
        const double available = content.width();
        const double natural = QFontMetricsF(f).horizontalAdvance(title);
        if (natural > available) {
            // Shrink to fit, down to 0.8 of the size; elide beyond that.
            f.setPixelSize(int(std::max(11 * 0.8, std::floor(11 * available / natural))));
        }
        p.setFont(f);
        p.setPen(ink);
        const QRectF titleRect(content.left(), symbolFrame.bottom() + m.spacing, available,
                               content.bottom() - symbolFrame.bottom() - m.spacing);
        p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(f).elidedText(title, Qt::ElideRight, available));
    }
    // The ring needs both focus and a reason that paint::showsFocusRing accepts.
    if (hasFocus() && focusRing_) {
        paint::drawFocusRing(p, box, m.radius);
    }
}

void EffectTile::focusInEvent(QFocusEvent* event) {
    // The focus reason is recorded here for paintEvent; focus-out clears it.
    focusRing_ = paint::showsFocusRing(event->reason());
    QAbstractButton::focusInEvent(event);
}

void EffectTile::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace lumelo
