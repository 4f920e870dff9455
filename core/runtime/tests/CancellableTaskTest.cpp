/*
 * Tests the virtual scheduler's ordering and CancellableTask's start, sleep, cancel and destroy
 * behaviour, with Probe logging each body step at its virtual time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumelo/runtime/CancellableTask.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

TEST(VirtualScheduler, RunsInOrderOfTimeThenOfScheduling) {
    VirtualScheduler scheduler;
    std::vector<std::string> ran;
    scheduler.schedule(0.5, [&] { ran.push_back("b@" + std::to_string(scheduler.now())); });
    scheduler.schedule(0.2, [&] {
        ran.push_back("a");
        scheduler.schedule(0, [&] { ran.push_back("a2"); });
    });
    const auto dropped = scheduler.schedule(0.3, [&] { ran.push_back("dropped"); });
    scheduler.schedule(0.2, [&] { ran.push_back("a1"); });
    // A negative delay counts as 0, so this is due at time 0, ahead of everything else.
    scheduler.schedule(-1, [&] { ran.push_back("now"); });
    EXPECT_TRUE(ran.empty());  // never synchronously

    scheduler.cancel(dropped);
    // A second cancel of the same id finds nothing and does nothing.
    scheduler.cancel(dropped);
    scheduler.advanceTo(0.4);
    // "now" is due at 0; "a" and "a1" both at 0.2 run in scheduling order; "a2", scheduled by "a"
    // at 0.2 with a larger id, runs after "a1"; "b" at 0.5 is past 0.4.
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a", "a1", "a2"}));
    EXPECT_EQ(scheduler.now(), 0.4);
    scheduler.advanceBy(1);
    EXPECT_EQ(ran.back(), "b@" + std::to_string(0.5));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // now, a, a1, a2 and b ran; the cancelled callback never counts.
    EXPECT_EQ(scheduler.firedCount(), 5u);
}

// A task whose body notes what it does, with the virtual time.
class Probe {
  public:
    // body() only builds the suspended coroutine, so naming task inside it is fine although task
    // is constructed from it; scheduler_ is declared first and is bound before then.
    explicit Probe(VirtualScheduler& scheduler) : scheduler_(scheduler), task(scheduler, body()) {}

    std::vector<std::string> log;

  private:
    void note(const std::string& what) {
        char at[16];
        std::snprintf(at, sizeof at, "%.2f ", scheduler_.now());
        log.push_back(at + what);
    }

    Task inner() {
        note("inner");
        co_await task.sleep(1);
        note(task.isCancelled() ? "inner cancelled" : "inner woke");
    }

    Task body() {
        note("start");
        co_await task.sleep(0.5);
        note("slept");
        co_await inner();
        co_await task.sleep(10);  // returns at once once cancelled
        note("end");
    }

    VirtualScheduler& scheduler_;

  public:
    CancellableTask task;
};

TEST(CancellableTask, SleepsNestAndCancellationEndsTheSleepEarly) {
    VirtualScheduler scheduler;
    Probe probe(scheduler);
    EXPECT_TRUE(probe.log.empty());  // starts on the scheduler, not in the constructor
    scheduler.advanceTo(1.0);
    // start at 0, the 0.5 sleep ends at 0.5, inner starts at once and sleeps until 1.5, so nothing
    // more happens by 1.0.
    EXPECT_EQ(probe.log, (std::vector<std::string>{"0.00 start", "0.50 slept", "0.50 inner"}));

    probe.task.cancel();  // does not wait
    EXPECT_EQ(probe.log.size(), 3u);
    EXPECT_FALSE(probe.task.isDone());
    // The cancel's zero-delay wake is due at the current time 1.0, so advancing to that same time
    // runs it; inner then returns and body's 10-second sleep ends at once.
    scheduler.advanceTo(1.0);  // the scheduler's next turn, not the sleep's end
    EXPECT_EQ(probe.log, (std::vector<std::string>{"0.00 start", "0.50 slept", "0.50 inner",
                                                   "1.00 inner cancelled", "1.00 end"}));
    EXPECT_TRUE(probe.task.isDone());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(CancellableTask, CancelledBeforeItStartsNeverRuns) {
    VirtualScheduler scheduler;
    Probe probe(scheduler);
    probe.task.cancel();
    scheduler.advanceBy(5);
    // The body was never resumed, so not even "start" is logged.
    EXPECT_TRUE(probe.log.empty());
    EXPECT_TRUE(probe.task.isDone());
}

TEST(CancellableTask, DestroyingItStopsTheBodyWhereItStands) {
    VirtualScheduler scheduler;
    auto probe = std::make_unique<Probe>(scheduler);
    scheduler.advanceTo(0.7);
    // Copied now because the log is destroyed with the probe.
    const auto log = probe->log;
    probe.reset();  // suspended two coroutines deep
    // The destructor cancelled inner's sleep timer due at 1.5.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advanceBy(20);
    EXPECT_EQ(log.back(), "0.50 inner");
}

}  // namespace
}  // namespace lumelo
