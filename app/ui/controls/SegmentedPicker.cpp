/*
 * Draws a row of titled segments that split the widget's width equally and keeps one selected
 * index. Clicks and the Left/Right keys both go through setSelected, which ignores out-of-range or
 * repeated indices and emits selectedChanged only on a real change. The focus ring shows only when
 * paint::showsFocusRing accepts the reason focus arrived.
 */
#include "ui/controls/SegmentedPicker.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/controls/Paint.h"

namespace lumelo {

SegmentedPicker::SegmentedPicker(const QStringList& titles, const QString& accessibleLabel,
                                 QWidget* parent)
    : QWidget(parent), titles_(titles) {
    setAccessibleName(accessibleLabel);
    setFont(paint::font(13));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SegmentedPicker::setSelected(int index) {
    // Left on segment 0 asks for -1 and Right on the last asks for size(), so both stop at the
    // ends without wrapping. Re-selecting the current index emits nothing.
    if (index < 0 || index >= titles_.size() || index == selected_) {
        return;
    }
    selected_ = index;
    update();
    emit selectedChanged(index);
}

QSize SegmentedPicker::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const auto& title : titles_) {
        widest = std::max(widest, metrics.horizontalAdvance(title));
    }
    // Every segment gets the widest title plus 24 px. With three titles whose widest is 60 px, the
    // hint is 3 × 84 = 252 wide.
    return {int(titles_.size()) * (widest + 24), metrics.height() + 10};
}

QRectF SegmentedPicker::segment(int index) const {
    // The max with 1 keeps an empty title list from dividing by zero.
    const double width = double(this->width()) / std::max<qsizetype>(1, titles_.size());
    return QRectF(index * width, 0, width, height());
}

void SegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(paint::ink(0.1));
    p.drawPath(paint::continuousRect(QRectF(rect()), 6));
    for (int i = 0; i < titles_.size(); ++i) {
        const QRectF area = segment(i);
        if (i == selected_) {
            p.setPen(Qt::NoPen);
            p.setBrush(paint::ink(isEnabled() ? 0.28 : 0.14));
            p.drawPath(paint::continuousRect(area.adjusted(2, 2, -2, -2), 5));
        } else if (i > 0 && i - 1 != selected_) {
            p.setPen(QPen(paint::ink(0.15), 1));
            p.drawLine(QPointF(area.left(), area.top() + 6),
                       QPointF(area.left(), area.bottom() - 6));
        }
        p.setPen(isEnabled() ? paint::primary() : paint::tertiary());
        p.drawText(area, Qt::AlignCenter, titles_[i]);
    }
    if (hasFocus() && focusRing_) {
        paint::drawFocusRing(p, QRectF(rect()), 6);
    }
}

void SegmentedPicker::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < titles_.size(); ++i) {
        // Neighbouring segments share an edge, so a point on a boundary may match two segments.
        // Each is selected in turn and the later one wins.
        if (segment(i).contains(event->position())) {
            setSelected(i);
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) {
        setSelected(selected_ - 1);
    } else if (event->key() == Qt::Key_Right) {
        setSelected(selected_ + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SegmentedPicker::focusInEvent(QFocusEvent* event) {
    focusRing_ = paint::showsFocusRing(event->reason());
    QWidget::focusInEvent(event);
}

void SegmentedPicker::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QWidget::focusOutEvent(event);
}

}  // namespace lumelo
