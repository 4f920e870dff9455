/*
 * Runs one-shot callbacks after a delay using QObject timers. Two maps link its own ids and Qt's
 * timer ids, so both cancel and timerEvent can find and remove both entries.
 */
#include "lumelo/platform/QtScheduler.h"

#include <QTimerEvent>
#include <algorithm>
#include <cmath>

namespace lumelo {

QtScheduler::~QtScheduler() {
    for (const auto& [qtTimer, pending] : byQtTimer_) {
        killTimer(qtTimer);
    }
}

Scheduler::TimerId QtScheduler::schedule(double delayS, std::function<void()> fn) {
    // Rounds seconds up to whole milliseconds, with 1e-6 absorbing float error: 0.0015 s gives 2
    // ms, 0.002 s stays 2 ms, and negatives give 0.
    const double delayMs = std::ceil(std::max(0.0, delayS) * 1000.0 - 1e-6);
    // Capped at 2e9 ms to fit in an int.
    const int qtTimer = startTimer(int(std::min(delayMs, 2.0e9)), Qt::PreciseTimer);
    const TimerId id = ++lastId_;
    byQtTimer_.emplace(qtTimer, Pending{id, std::move(fn)});
    qtTimerById_.emplace(id, qtTimer);
    return id;
}

void QtScheduler::cancel(TimerId id) {
    auto found = qtTimerById_.find(id);
    if (found == qtTimerById_.end()) {
        return;
    }
    killTimer(found->second);
    byQtTimer_.erase(found->second);
    qtTimerById_.erase(found);
}

void QtScheduler::timerEvent(QTimerEvent* event) {
    // Qt timers repeat, so each one is killed at its first firing.
    killTimer(event->timerId());
    auto found = byQtTimer_.find(event->timerId());
    if (found == byQtTimer_.end()) {
        return;
    }
    auto fn = std::move(found->second.fn);
    qtTimerById_.erase(found->second.id);
    // Entries are removed before fn runs, so fn can schedule or cancel without meeting its own
    // entry.
    byQtTimer_.erase(found);
    fn();
}

}  // namespace lumelo
