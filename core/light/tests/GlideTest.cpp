/*
 * Tests glide, which moves a logo driver from its current level to a target over a given time, by
 * running it on a virtual scheduler. GlideRun first brings a simulated driver to the start level.
 * It then wraps the driver in a recording driver, so only the glide's own commands are captured,
 * each with its time. Each test advances virtual time with runFor and checks the command list. The
 * cases are a lone hold when the light is already close, one full fade toward an end of the range,
 * timed sub-steps ending in a hold, and an early hold after a watch or a cancel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lumelo/light/Glide.h"
#include "lumelo/light/RecordingDriver.h"
#include "lumelo/light/SimulatedDriver.h"
#include "lumelo/light/Spring.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

using Kind = DriverCommand::Kind;

// One glide on a recorded simulated driver that starts settled at `fromLevel`.
struct GlideRun {
    // Declaration order matters here. The scheduler is built before clock reads it, and task,
    // declared last, is destroyed first, before the driver and command list its coroutine uses.
    VirtualScheduler scheduler;
    Clock clock = scheduler.clock();
    std::vector<DriverCommand> commands;
    std::unique_ptr<RecordingDriver> driver;
    std::unique_ptr<CancellableTask> task;
    double startS = 0;

    GlideRun(double fromLevel, double target, double durationS, GlideWatch watch = {}) {
        auto simulated = std::make_unique<SimulatedDriver>(clock);
        // Any start below 1 first fades fully dark in 0.001 s and settles for a second, so a
        // partial start always rises from 0.
        if (fromLevel < 1) {
            simulated->fade(false, 0.001);
            scheduler.advanceBy(1);
        }
        // For a partial level, hold cuts the fade once spring::timeForProgress(fromLevel) plus
        // 0.018 s has passed, which leaves the simulated light near fromLevel.
        if (fromLevel > 0 && fromLevel < 1) {
            simulated->fade(true, 1);
            scheduler.advanceBy(0.018 + spring::timeForProgress(fromLevel));
            simulated->hold();
            scheduler.advanceBy(1);
        }
        // The wrapping happens after setup, so commands holds only what the glide sends.
        driver = std::make_unique<RecordingDriver>(
            std::move(simulated), clock,
            [this](const DriverCommand& command) { commands.push_back(command); });
        startS = scheduler.now();
        task = std::make_unique<CancellableTask>(
            scheduler, body(task, *driver, clock, target, durationS, std::move(watch)));
    }

    // Waits for the task to exist, then glides.
    static Task body(std::unique_ptr<CancellableTask>& task, LogoDriver& driver, const Clock& clock,
                     double target, double durationS, GlideWatch watch) {
        co_await glide(*task, driver, clock, target, durationS, std::move(watch));
    }

    // Times are measured from startS and advanceTo never moves back, so successive calls are
    // cumulative: runFor(0.3) followed by runFor(0.31) moves just 10 ms.
    void runFor(double seconds) { scheduler.advanceTo(startS + seconds); }
    double level() const { return driver->level(); }
};

TEST(Glide, CloseEnoughOnlyHolds) {
    // A target of 0.997 counts as close enough to 1.0, so the glide sends a single hold and
    // finishes without any time passing.
    GlideRun run(1.0, 0.997, 1.0);
    run.runFor(0);
    ASSERT_EQ(run.commands.size(), 1u);
    EXPECT_EQ(run.commands[0].kind, Kind::hold);
    EXPECT_TRUE(run.task->isDone());
}

TEST(Glide, EndsOfTheRangeGetOneFullFade) {
    struct Case {
        double from, target;
        bool towardLit;
    };
    // The ends, and targets 0.0005 from an end, get one fade toward lit or dark with the whole 0.7
    // s and no hold. The light is checked at 0.718 s, which is the same 0.018 s past the fade that
    // the setup uses.
    for (const Case c : {Case{1.0, 0.0, false}, Case{0.0, 1.0, true}, Case{0.5, 0.9995, true},
                         Case{0.5, 0.0005, false}}) {
        SCOPED_TRACE(c.target);
        GlideRun run(c.from, c.target, 0.7);
        run.runFor(0.699);
        ASSERT_EQ(run.commands.size(), 1u);
        EXPECT_EQ(run.commands[0].kind, Kind::fade);
        EXPECT_EQ(run.commands[0].flag, c.towardLit);
        EXPECT_EQ(run.commands[0].durationS, 0.7);
        EXPECT_FALSE(run.task->isDone());
        run.runFor(0.7);
        EXPECT_TRUE(run.task->isDone());
        EXPECT_EQ(run.commands.size(), 1u);  // no hold: the light arrives by itself
        run.runFor(0.718);
        EXPECT_EQ(run.level(), c.towardLit ? 1.0 : 0.0);
    }
}

TEST(Glide, SubStepsByDurationAndArrivalOnTime) {
    struct Case {
        double from, target, durationS;
        std::size_t subSteps;
    };
    // The sub-step count follows the duration whatever the levels. In these cases 0.1 and 0.14 s
    // give one step, 0.16 to 0.3 s give two, and 0.35 s and longer give four.
    const Case cases[] = {{1.0, 0.5, 0.3, 2},  {1.0, 0.5, 0.4, 4},  {1.0, 0.5, 0.1, 1},
                          {1.0, 0.5, 0.16, 2}, {1.0, 0.5, 0.35, 4}, {0.0, 0.6, 1.3, 4},
                          {0.2, 0.3, 0.45, 4}, {0.9, 0.04, 2.6, 4}, {0.3, 0.9, 0.2, 2},
                          {0.8, 0.35, 0.14, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.from << " -> " << c.target << " over " << c.durationS);
        GlideRun run(c.from, c.target, c.durationS);
        run.runFor(c.durationS + 0.011);
        ASSERT_TRUE(run.task->isDone());
        // One command per sub-step, then the closing hold.
        ASSERT_EQ(run.commands.size(), c.subSteps + 1);
        EXPECT_EQ(run.commands.back().kind, Kind::hold);
        for (std::size_t i = 0; i < c.subSteps; ++i) {
            // Sub-step i is planned at an even share of the duration; for example, 0.3 s in 2
            // steps puts them at 0 and 0.15 s. Each may lag by up to one 10 ms poll.
            const double plannedS = run.startS + c.durationS * i / c.subSteps;
            EXPECT_GE(run.commands[i].timeS, plannedS - 1e-9);
            EXPECT_LT(run.commands[i].timeS, plannedS + 0.0101);
        }
        EXPECT_NEAR(run.level(), c.target, 0.02);
    }
}

TEST(Glide, WatchAndCancellationEndWithAHold) {
    bool changed = false;
    // The watch is polled during the glide, and once it returns true the glide stops with a hold
    // instead of sending the remaining steps.
    GlideRun watched(1.0, 0.3, 1.0, [&] { return changed; });
    watched.runFor(0.3);
    changed = true;
    watched.runFor(0.31);
    ASSERT_TRUE(watched.task->isDone());
    EXPECT_EQ(watched.commands.back().kind, Kind::hold);
    // Noticed at the next 10 ms poll.
    EXPECT_GE(watched.commands.back().timeS, watched.startS + 0.3 - 1e-9);
    EXPECT_LE(watched.commands.back().timeS, watched.startS + 0.31);

    // After cancel the glide sends exactly one more command, a hold. The second runFor(0.3)
    // advances no time, so it only runs work due at that instant.
    GlideRun cancelled(1.0, 0.3, 1.0);
    cancelled.runFor(0.3);
    const auto before = cancelled.commands.size();
    cancelled.task->cancel();
    cancelled.runFor(0.3);
    EXPECT_TRUE(cancelled.task->isDone());
    ASSERT_EQ(cancelled.commands.size(), before + 1);
    EXPECT_EQ(cancelled.commands.back().kind, Kind::hold);
}

}  // namespace
}  // namespace lumelo
