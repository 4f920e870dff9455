#pragma once

#include <coroutine>
#include <optional>

#include "lumelo/runtime/Scheduler.h"
#include "lumelo/runtime/Task.h"

namespace lumelo {

// Runs one Task on a Scheduler, with cooperative cancellation: the body asks
// `isCancelled()` where it can stop, and a sleep of a cancelled task ends
// early. Main thread only.
class CancellableTask {
  public:
    // Starts `body` through the scheduler (never from inside this call).
    // `scheduler` must outlive the task.
    CancellableTask(Scheduler& scheduler, Task body);
    // Forgets any pending wake-up and destroys the body where it stands: none
    // of its code runs any more. Never call it from inside the body.
    ~CancellableTask();

    CancellableTask(const CancellableTask&) = delete;
    CancellableTask& operator=(const CancellableTask&) = delete;

    // Asks the body to stop, without waiting for it: a sleep under way ends at
    // the scheduler's next turn and later sleeps return at once. A task
    // cancelled before its body first ran never runs it.
    void cancel();
    bool isCancelled() const { return cancelled_; }
    // Whether the body has returned (or will never run).
    bool isDone() const { return done_; }

    struct SleepAwaiter {
        CancellableTask& task;
        double durationS;

        bool await_ready() const noexcept { return task.cancelled_; }
        void await_suspend(std::coroutine_handle<> waiting) { task.wakeAfter(durationS, waiting); }
        void await_resume() const noexcept {}
    };
    // `co_await task.sleep(s)` suspends the body for `s` seconds of the
    // scheduler's time, or until the task is cancelled.
    SleepAwaiter sleep(double durationS) { return {*this, durationS}; }

  private:
    void wakeAfter(double delayS, std::coroutine_handle<> waiting);
    void wake();

    Scheduler& scheduler_;
    Task body_;
    std::coroutine_handle<> waiting_;
    std::optional<Scheduler::TimerId> timer_;
    bool started_ = false;
    bool cancelled_ = false;
    bool done_ = false;
};

}  // namespace lumelo
