/*
 * Binds a round button to one lid finish. A click writes that finish to the shared FinishSetting,
 * and the setting's changed signal comes back into sync, which fades a white ring in or out over
 * 600 ms. The painted face is cached as a pixmap and rebuilt only when the ring value or device
 * ratio changes.
 */
#include "ui/lid/FinishSwatch.h"

#include <QPainter>

#include "ui/controls/Paint.h"

namespace lumelo {

FinishSwatch::FinishSwatch(LidFinish finish, FinishSetting& setting, QWidget* parent)
    : QAbstractButton(parent), finish_(finish) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setToolTip(lid_finish::displayName(finish));
    setAccessibleName(lid_finish::displayName(finish));
    ringAnimation_.setDuration(600);
    ringAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&ringAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        ring_ = v.toDouble();
        update();
    });
    // The click does not mark the swatch itself; the ring moves only once the setting emits
    // changed.
    connect(this, &QAbstractButton::clicked, &setting, [this, &setting] { setting.set(finish_); });
    connect(&setting, &FinishSetting::changed, this, &FinishSwatch::sync);
    sync(setting.value());
    // The ring starts at rest, without animating in at construction.
    ring_ = chosen_ ? 1 : 0;
}

void FinishSwatch::sync(LidFinish chosen) {
    const bool now = chosen == finish_;
    if (now == chosen_) {
        return;
    }
    chosen_ = now;
    // Stopping first and starting from the current ring_ lets a reversal mid-animation turn back
    // from where the ring is, instead of jumping.
    ringAnimation_.stop();
    ringAnimation_.setStartValue(ring_);
    ringAnimation_.setEndValue(now ? 1.0 : 0.0);
    if (isVisible()) {
        ringAnimation_.start();
    } else {
        // A hidden swatch jumps straight to the end value, so it is never shown mid-animation
        // later.
        ring_ = now ? 1 : 0;
        update();
    }
}

void FinishSwatch::paintEvent(QPaintEvent*) {
    // Repainted with the glow behind it; the face only changes with the ring.
    const double dpr = devicePixelRatioF();
    // Each animation frame changes ring_ and so rebuilds the face. At rest, the cached face is
    // reused on every repaint.
    if (face_.isNull() || faceRing_ != ring_ || face_.devicePixelRatio() != dpr) {
        QImage image((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintFace(p);
        p.end();
        face_ = QPixmap::fromImage(image);
        faceRing_ = ring_;
    }
    QPainter(this).drawPixmap(0, 0, face_);
}

void FinishSwatch::paintFace(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The 3 px inset leaves room for the ring, which is drawn 0.75 px inside the full rect with a
    // 1.5 px pen so that it reaches the edge.
    const QRectF face = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setPen(Qt::NoPen);
    p.setBrush(lid_finish::colors(finish_).swatch);
    p.drawEllipse(face);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(paint::white(0.3), 1));
    p.drawEllipse(face.adjusted(0.5, 0.5, -0.5, -0.5));
    if (ring_ > 0) {
        p.setPen(QPen(paint::white(0.9 * ring_), 1.5));
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

}  // namespace lumelo
