#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// A Scheduler on virtual time, for tests and tools: nothing runs until the
// owner advances the time, and then every due callback runs in order of time
// and, at equal times, of scheduling. Its `clock()` reads the same virtual
// time, so one object drives both the engine's clock and its sleeps.
class VirtualScheduler final : public Scheduler {
  public:
    explicit VirtualScheduler(double startS = 0) : nowS_(startS) {}

    TimerId schedule(double delayS, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    double now() const { return nowS_; }
    // Reads `now()`; valid while the scheduler lives.
    Clock clock() const {
        return [this] { return nowS_; };
    }

    // Runs every callback due at or before `timeS` (including ones they
    // schedule), each at its own time, then leaves the clock at `timeS`.
    // A time in the past only runs what is already due.
    void advanceTo(double timeS);
    void advanceBy(double deltaS) { advanceTo(nowS_ + deltaS); }

    std::size_t pendingCount() const { return queue_.size(); }
    // How many callbacks have run so far.
    std::uint64_t firedCount() const { return firedCount_; }

  private:
    double nowS_;
    TimerId lastId_ = 0;
    std::uint64_t firedCount_ = 0;
    // Keyed by (due time, id); ids grow, so equal times keep scheduling order.
    std::map<std::pair<double, TimerId>, std::function<void()>> queue_;
    std::map<TimerId, double> dueById_;
};

}  // namespace lumelo
