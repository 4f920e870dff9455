#include "ui/lid/AmbientGlow.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "ui/controls/Paint.h"
#include "ui/lid/LiveLidView.h"

namespace lumelo {

AmbientGlow::AmbientGlow(std::function<double()> level, QWidget* parent)
    : QWidget(parent), levelSource_(std::move(level)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kLiveFrameIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &AmbientGlow::tick);
    tick();
}

void AmbientGlow::tick() {
    level_ = levelSource_ ? std::clamp(levelSource_(), 0.0, 1.0) : 0.0;
    // The glow is at most 0.3 opaque: a change of level that moves it by
    // less than one step of 8-bit colour would repaint the same picture.
    const int step = int(std::lround(level_ * 0.3 * 255));
    if (step != paintedStep_) {
        paintedStep_ = step;
        paintedLevel_ = level_;
        update();
    }
}

void AmbientGlow::paintEvent(QPaintEvent*) {
    if (paintedLevel_ <= 0) {
        return;
    }
    const double dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (gradient_.size() != pixels) {
        // The stops' opacities all scale with L, so one image at L = 1 serves
        // every level. The ellipse fills the frame: radius half its width
        // horizontally and half its height vertically.
        gradient_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        gradient_.fill(Qt::transparent);
        QPainter p(&gradient_);
        const double rx = pixels.width() / 2.0, ry = pixels.height() / 2.0;
        p.translate(rx, ry);
        p.scale(1.0, ry / std::max(rx, 1.0));
        QRadialGradient g(QPointF(0, 0), rx);
        g.setColorAt(0, paint::rgb(0.5, 0.66, 1.0, 0.3));
        g.setColorAt(0.5, paint::rgb(0.4, 0.55, 1.0, 0.1));
        g.setColorAt(1, paint::rgb(0.4, 0.55, 1.0, 0));
        p.fillRect(QRectF(-rx, -rx, 2 * rx, 2 * rx), g);
        p.end();
        gradient_.setDevicePixelRatio(dpr);
    }
    QPainter painter(this);
    painter.setOpacity(paintedLevel_);
    painter.drawImage(QPointF(0, 0), gradient_);
}

void AmbientGlow::showEvent(QShowEvent* event) {
    tick();
    timer_.start();
    QWidget::showEvent(event);
}

void AmbientGlow::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace lumelo
