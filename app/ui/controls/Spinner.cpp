/*
 * Draws eight spokes around the centre and moves the brightest one on every 100 ms. The timer runs
 * only between showEvent and hideEvent, so a hidden spinner stops repainting.
 */
#include "ui/controls/Spinner.h"

#include <QPainter>

namespace lumelo {

namespace {
constexpr int kSpokes = 8;
constexpr int kStepMs = 100;
}  // namespace

Spinner::Spinner(int size, const QColor& color, QWidget* parent)
    : QWidget(parent), size_(size), color_(color) {
    setFixedSize(size, size);
    // Clicks pass through to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    const double outer = size_ / 2.0 - 1;
    for (int i = 0; i < kSpokes; ++i) {
        QColor spoke = color_;
        // The spoke at `step_` is brightest; the others fade behind it.
        const int age = (step_ - i + kSpokes) % kSpokes;
        spoke.setAlphaF(float(color_.alphaF() * (1.0 - age * 0.11)));
        p.setPen(QPen(spoke, std::max(1.5, size_ / 8.0), Qt::SolidLine, Qt::RoundCap));
        p.save();
        p.rotate(i * 360.0 / kSpokes);
        p.drawLine(QPointF(0, -outer * 0.45), QPointF(0, -outer));
        p.restore();
    }
}

void Spinner::showEvent(QShowEvent*) {
    timer_.start();
}

void Spinner::hideEvent(QHideEvent*) {
    timer_.stop();
}

}  // namespace lumelo
