/*
 * Calls the level function on a precise timer while the widget is shown and passes each reading to
 * setLevel; hiding stops the timer, and the constructor takes one reading at once.
 */
#include "ui/lid/LiveLidView.h"

namespace lumelo {

LiveLidView::LiveLidView(std::function<double()> level, QWidget* parent)
    : LidView(parent), levelSource_(std::move(level)) {
    timer_.setInterval(kLiveFrameIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LiveLidView::tick);
    tick();
}

void LiveLidView::tick() {
    if (levelSource_) {
        setLevel(levelSource_());
    }
}

void LiveLidView::showEvent(QShowEvent* event) {
    // Reads once before starting the timer so the first frame after showing uses the current
    // level.
    tick();
    timer_.start();
    LidView::showEvent(event);
}

void LiveLidView::hideEvent(QHideEvent* event) {
    timer_.stop();
    LidView::hideEvent(event);
}

}  // namespace lumelo
