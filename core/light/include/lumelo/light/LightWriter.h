#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// Sets the brightness of one light that cannot fade by itself, following the
// plan of writes its client makes for each movement of the light. A value the
// writer wrote last is not written again. A failed write reaches the fault
// handler, later, on the main thread; after it the writer writes nothing
// more. Main thread only.
class LightWriter {
  public:
    // One write of a plan: `brightness`, `afterS` seconds after the plan was
    // handed over.
    struct Step {
        double afterS;
        int brightness;

        friend bool operator==(const Step&, const Step&) = default;
    };

    virtual ~LightWriter() = default;

    // Writes each step at its time, in order, in place of whatever steps of
    // the last plan are still to come.
    virtual void play(std::vector<Step> steps) = 0;
    // Writes `brightness` at once, dropping the steps still to come: the
    // write has reached the light, or failed, when the call returns (the
    // process may end right after).
    virtual void writeNow(int brightness) = 0;
    // Gives the light back to the kernel trigger named `trigger` (as its
    // trigger file spells it), after a write now. Where the writer cannot,
    // the light keeps the brightness written last; that is no fault.
    virtual void restoreTrigger(const std::string& trigger) { (void)trigger; }

    void setFaultHandler(std::function<void(std::string)> handler) { fault_ = std::move(handler); }

  protected:
    void fault(std::string reason) {
        if (fault_) {
            fault_(std::move(reason));
        }
    }

  private:
    std::function<void(std::string)> fault_;
};

// A writer that plays the plan on the app's scheduler, one timer at a time,
// and writes each step with `writeOne`.
class ScheduledLightWriter : public LightWriter {
  public:
    ScheduledLightWriter(Scheduler& scheduler, Clock clock);
    ~ScheduledLightWriter() override;

    ScheduledLightWriter(const ScheduledLightWriter&) = delete;
    ScheduledLightWriter& operator=(const ScheduledLightWriter&) = delete;

    void play(std::vector<Step> steps) override;
    void writeNow(int brightness) override;

  protected:
    virtual void writeOne(int brightness) = 0;

  private:
    void stop();
    void playDue();
    void writeChanged(int brightness);

    Scheduler& scheduler_;
    Clock clock_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    double startS_ = 0;
    std::optional<Scheduler::TimerId> timer_;
    std::optional<int> written_;
    // Changes with every new plan, so a write whose fault replaced the plan
    // is the last of the old one.
    std::uint64_t generation_ = 0;
};

}  // namespace lumelo
