#pragma once

#include <cstdint>
#include <functional>

namespace lumelo {

// Runs callbacks on the main thread after a delay. The application backs it
// with the event loop's precise timers; tests use a virtual-time scheduler.
//
// Contract for every implementation:
// - `schedule` never runs `fn` synchronously, not even for a zero delay;
// - callbacks due at the same time run in the order they were scheduled;
// - `cancel` of an id that already ran or was cancelled does nothing.
class Scheduler {
  public:
    using TimerId = std::uint64_t;

    virtual ~Scheduler() = default;

    // Runs `fn` once, `delayS` seconds from now (negative counts as 0).
    virtual TimerId schedule(double delayS, std::function<void()> fn) = 0;

    // Forgets a scheduled callback so that it never runs.
    virtual void cancel(TimerId id) = 0;
};

}  // namespace lumelo
