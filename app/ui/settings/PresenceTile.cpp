/*
 * Draws one checkable tile that pictures where the program shows itself, with the choice's title
 * beneath. The picture is a small screen with a mark in a top panel and a row of squares in a
 * bottom taskbar. sizeHint and minimumSizeHint size the tile from the picture size, the padding
 * and the title font. paintEvent draws the rounded box, calls paintPicture for the screen, then
 * draws the title and, when focusRing_ is set, a focus ring. focusInEvent and focusOutEvent keep
 * focusRing_ in step with how focus arrived and left.
 */
#include "ui/settings/PresenceTile.h"

#include <QFocusEvent>
#include <QPainter>

#include "ui/controls/Paint.h"
#include "ui/lid/GlowMark.h"

namespace lumelo {

namespace {

// Vertical padding above the picture and below the title.
constexpr int kPadV = 12;
constexpr int kPadH = 6;
constexpr int kSpacing = 10;
constexpr int kTitlePx = 12;

QColor accent() {
    return paint::rgb(0.25, 0.55, 1.0);
}
QColor secondaryAt(double opacity) {
    QColor c = paint::secondary();
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

}  // namespace

PresenceTile::PresenceTile(PresenceChoice choice, QWidget* parent)
    : QAbstractButton(parent), choice_(choice) {
    // Checkable so isChecked selects the accent look. Clicks do not flip it because nextCheckState
    // does nothing, so the owner must call setChecked.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setText(presenceTitle(choice));
    setAccessibleName(text());
    setFont(paint::font(kTitlePx));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PresenceTile::sizeHint() const {
    const int title = QFontMetrics(paint::font(kTitlePx, QFont::DemiBold)).height();
    // Width is the picture plus padding plus 20 spare: 84 + 12 + 20 = 116. Height is 12 + 52 + 10
    // + title line + 12, with the title measured in the heavier weight used when selected.
    return {kPictureSize.width() + 2 * kPadH + 20,
            kPadV + kPictureSize.height() + kSpacing + title + kPadV};
}

QSize PresenceTile::minimumSizeHint() const {
    // Drops the 20 spare pixels, so the tile may narrow to 84 + 12 = 96 while keeping its full
    // height.
    return {kPictureSize.width() + 2 * kPadH, sizeHint().height()};
}

void PresenceTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before anything is drawn, so the whole tile is faded, picture and title included.
        p.setOpacity(0.4);
    }
    const bool selected = isChecked();
    // Inset by one pixel so the 2-pixel accent stroke, centred on the path, stays inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QPainterPath shape = paint::continuousRect(box, 10);
    // Gives a fill ink of 0.09 when selected and 0.04 otherwise.
    p.fillPath(shape, paint::ink(0.1 * (selected ? 0.9 : 0.4)));
    if (selected) {
        p.strokePath(shape, QPen(accent(), 2));
    }

    const QRectF picture((width() - kPictureSize.width()) / 2.0, kPadV, kPictureSize.width(),
                         kPictureSize.height());
    paintPicture(p, picture);

    // The title on one line, shrinking to 80 % when it does not fit.
    QFont font = paint::font(kTitlePx, selected ? QFont::DemiBold : QFont::Normal);
    const double room = width() - 2.0 * kPadH;
    const double natural = QFontMetricsF(font).horizontalAdvance(text());
    if (natural > room) {
        // The scale is clamped between 0.8 and 1, so the size is 9 to 11 px. A 150-pixel title in
        // 104 pixels of room gives 0.69, which is raised to 0.8, so 9 px. Text still too wide is
        // elided just below.
        font.setPixelSize(std::max(1, int(kTitlePx * std::max(0.8, room / natural))));
    }
    p.setFont(font);
    p.setPen(selected ? accent() : paint::primary());
    const QRectF titleBox(kPadH, picture.bottom() + kSpacing, room,
                          height() - picture.bottom() - kSpacing - kPadV + 2);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(room)));
    if (hasFocus() && focusRing_) {
        paint::drawFocusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), 8);
    }
}

void PresenceTile::paintPicture(QPainter& p, const QRectF& frame) const {
    const QPainterPath screen = paint::continuousRect(frame, 6);
    p.save();
    p.fillPath(screen, paint::scheme() == paint::Scheme::dark ? paint::rgb(0.11, 0.11, 0.13)
                                                              : paint::rgb(1, 1, 1));
    // Clipped so the strips' corners follow the screen's rounded outline.
    p.setClipPath(screen);
    const QColor strip = secondaryAt(0.12);
    const QColor neutral = secondaryAt(0.25);

    // The panel along the top, Lumelo's tray icon at its right end.
    const QRectF panel(frame.left(), frame.top(), frame.width(), 12);
    p.fillRect(panel, strip);
    const double markSide = 7;
    // A 7-pixel mark placed 6 pixels in from the panel's right edge and centred vertically.
    const QRectF mark(panel.right() - 6 - markSide, panel.center().y() - markSide / 2, markSide,
                      markSide);
    // The mark is neutral only for the dock choice.
    p.fillPath(glowMark(mark), choice_ == PresenceChoice::dock ? neutral : accent());

    // The taskbar along the bottom: three other programs, then Lumelo.
    const QRectF taskbar(frame.left(), frame.bottom() - 13, frame.width(), 13);
    p.fillRect(taskbar, strip);
    const double side = 9, gap = 4;
    // Four 9-pixel squares with three 4-pixel gaps span 48 pixels, centred on the frame.
    const double width = 4 * side + 3 * gap;
    double x = frame.center().x() - width / 2;
    for (int i = 0; i < 4; ++i) {
        const bool lumelo = i == 3;
        // The last square is neutral only for the menu-bar choice, so "both" lights the mark and
        // the square.
        const QColor fill = lumelo && choice_ != PresenceChoice::menuBar ? accent() : neutral;
        QPainterPath square;
        square.addRoundedRect(QRectF(x, taskbar.center().y() - side / 2, side, side), 2, 2);
        p.fillPath(square, fill);
        x += side + gap;
    }
    // The border is stroked after restore so the clip does not cut away the outer half of the
    // stroke.
    p.restore();
    p.strokePath(screen, QPen(paint::ink(0.15), 1));
}

void PresenceTile::focusInEvent(QFocusEvent* event) {
    // The ring is shown only for focus reasons that paint::showsFocusRing accepts; it is cleared
    // again on focus out.
    focusRing_ = paint::showsFocusRing(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PresenceTile::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace lumelo
