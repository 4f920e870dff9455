/*
 * Drives a Task body from Scheduler timers, one pending timer at a time: the constructor schedules
 * its start at zero delay, each wake resumes the coroutine left waiting, and cancel moves a
 * pending wake to the scheduler's next turn.
 */
#include "lumelo/runtime/CancellableTask.h"

#include <utility>

namespace lumelo {

CancellableTask::CancellableTask(Scheduler& scheduler, Task body)
    : scheduler_(scheduler), body_(std::move(body)) {
    wakeAfter(0, body_.handle());
}

CancellableTask::~CancellableTask() {
    if (timer_) {
        scheduler_.cancel(*timer_);
    }
    // body_ destroys the frame.
}

void CancellableTask::cancel() {
    if (cancelled_) {
        return;
    }
    cancelled_ = true;
    if (timer_) {
        scheduler_.cancel(*timer_);
        timer_ = scheduler_.schedule(0, [this] { wake(); });
    }
}

void CancellableTask::wakeAfter(double delayS, std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    timer_ = scheduler_.schedule(delayS, [this] { wake(); });
}

void CancellableTask::wake() {
    timer_.reset();
    auto waiting = std::exchange(waiting_, {});
    if (!started_) {
        started_ = true;
        // Cancelled before the first wake: the body never starts, yet counts as done.
        if (cancelled_) {
            done_ = true;
            return;
        }
    }
    waiting.resume();
    done_ = body_.done();
}

}  // namespace lumelo
