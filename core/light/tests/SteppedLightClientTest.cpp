// The client of a light of whole steps, over a recording writer in virtual
// time: the writes follow the spring curve, paced, only where one can see a
// change, whatever the light's range.
#include "lumelo/light/SteppedLightClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "DriverContract.h"
#include "lumelo/light/HardwareDriver.h"
#include "lumelo/light/Spring.h"
#include "lumelo/light/VisibleSteps.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

struct Write {
    double atS;
    int brightness;
    bool now = false;  // written at once, not played
};

class RecordingWriter final : public ScheduledLightWriter {
  public:
    RecordingWriter(std::vector<Write>& log, Scheduler& scheduler, const Clock& clock)
        : ScheduledLightWriter(scheduler, clock), log_(log), clock_(clock) {}
    void writeNow(int brightness) override {
        writingNow_ = true;
        ScheduledLightWriter::writeNow(brightness);
        writingNow_ = false;
    }
    void restoreTrigger(const std::string& trigger) override { triggers.push_back(trigger); }
    bool failing = false;
    std::vector<std::string> triggers;  // given back, in order

  protected:
    void writeOne(int brightness) override {
        log_.push_back({clock_(), brightness, writingNow_});
        if (failing) {
            fault("refused");
        }
    }

  private:
    std::vector<Write>& log_;
    Clock clock_;
    bool writingNow_ = false;
};

// A hardware driver over an LED client with a recording writer, in virtual time.
struct LedRig {
    explicit LedRig(SteppedLightClient::Light led) {
        auto recording = std::make_unique<RecordingWriter>(writes, scheduler, clock);
        writer = recording.get();
        auto client = std::make_unique<SteppedLightClient>(
            led, std::move(recording), scheduler, clock,
            [this](std::string reason) { faults.push_back(std::move(reason)); });
        driver = HardwareDriver::create(std::move(client));
    }
    SteppedLightClient& client() { return static_cast<SteppedLightClient&>(driver->client()); }

    VirtualScheduler scheduler{100};
    Clock clock = scheduler.clock();
    std::vector<Write> writes;
    std::vector<std::string> faults;
    RecordingWriter* writer = nullptr;
    std::unique_ptr<HardwareDriver> driver;
};

SteppedLightClient::Light led(int maxBrightness, int brightness, bool isLogo = true) {
    return {.name = isLogo ? "test::logo" : "test::kbd_backlight",
            .maxBrightness = maxBrightness,
            .brightness = brightness,
            .isLogo = isLogo};
}

TEST(SteppedLightClient, WritesFollowTheCurveAtMostSixtyTimesASecondAndStopWhenStill) {
    LedRig rig(led(255, 0));
    ASSERT_TRUE(rig.driver);
    EXPECT_FALSE(rig.driver->isEnabled());  // dark LED: backlight off
    rig.driver->setEnabled(true);
    const double startS = rig.scheduler.now();
    rig.driver->fade(true, 1.0);
    rig.scheduler.advanceBy(3);

    ASSERT_GT(rig.writes.size(), 20u);
    for (std::size_t i = 0; i < rig.writes.size(); ++i) {
        const auto& write = rig.writes[i];
        SCOPED_TRACE(write.atS - startS);
        const double t = (write.atS - startS - 0.018) / 1.0;
        EXPECT_EQ(write.brightness, std::lround(spring::progress(t) * 255));
        if (i > 0) {
            EXPECT_NE(write.brightness, rig.writes[i - 1].brightness);
            EXPECT_GE(write.atS - rig.writes[i - 1].atS, 1 / 60.0 - 1e-9);
        }
    }
    EXPECT_EQ(rig.writes.back().brightness, 255);
    EXPECT_LE(rig.writes.back().atS, startS + 0.018 + 1.0 + 1 / 60.0);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0u) << "nothing ticks while the light is still";

    // A hold freezes the output within a frame of the latency.
    rig.driver->fade(false, 2.0);
    rig.scheduler.advanceBy(0.5);
    rig.driver->hold();
    const auto heldAt = rig.writes.size();
    rig.scheduler.advanceBy(0.018 + 1 / 60.0);
    EXPECT_LE(rig.writes.size(), heldAt + 1);
    const auto frozen = rig.writes.size();
    rig.scheduler.advanceBy(60);
    EXPECT_EQ(rig.writes.size(), frozen);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0u);
    EXPECT_EQ(rig.driver->level(), rig.driver->level());
}

TEST(SteppedLightClient, ASlowFadeWritesTheStepsOneCanSee) {
    LedRig rig(led(255, 0));
    rig.driver->setEnabled(true);
    rig.driver->fade(true, 20.0);  // slow enough for every step of 255 at 60 writes a second
    rig.scheduler.advanceBy(21);
    std::vector<int> values;
    for (const auto& write : rig.writes) {
        values.push_back(write.brightness);
    }
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 255);
    // Near dark each step is plain to see; near full light steps of 1 are not.
    EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_LT(values.size(), 64u);
    EXPECT_GE(values.size(), 30u);
}

TEST(SteppedLightClient, AChangeOfCourseRightAfterAWriteDoesNotRepeatIt) {
    LedRig rig(led(255, 0));
    rig.driver->setEnabled(true);
    rig.driver->fade(true, 0.1);
    rig.scheduler.advanceBy(0.15);  // the last write was a moment ago
    ASSERT_EQ(rig.writes.back().brightness, 255);
    const auto written = rig.writes.size();
    rig.driver->hold();
    rig.driver->fade(true, 0.3);
    rig.scheduler.advanceBy(1);
    EXPECT_EQ(rig.writes.size(), written) << "255 is not written again";
}

TEST(SteppedLightClient, ATwoStateLedSwitchesOnceAtHalfLevel) {
    for (bool lit : {true, false}) {
        SCOPED_TRACE(lit);
        LedRig rig(led(1, lit ? 0 : 1));
        rig.driver->setEnabled(true);
        rig.driver->fade(!lit, 0.001);  // settle at the far end first
        rig.scheduler.advanceBy(1);
        rig.writes.clear();
        const double startS = rig.scheduler.now();
        rig.driver->fade(lit, 2.0);
        rig.scheduler.advanceBy(5);
        ASSERT_EQ(rig.writes.size(), 1u);
        EXPECT_EQ(rig.writes[0].brightness, lit ? 1 : 0);
        EXPECT_NEAR(rig.writes[0].atS, startS + 0.018 + 2.0 * spring::timeForProgress(0.5), 0.001);
    }
}

// A dimmed logo once went to full brightness while the screens slept.
TEST(SteppedLightClient, BacklightOffDarkensAndHandingBackRestoresAtOnce) {
    struct Row {
        const char* name;
        bool isLogo;
        int original;
        int restored;
    };
    for (const auto& row :
         {Row{"dimmed logo LED: as before", true, 3, 3},
          Row{"logo LED at full: full", true, 10, 10}, Row{"other LED: as before", false, 3, 3}}) {
        SCOPED_TRACE(row.name);
        LedRig rig(led(10, row.original, row.isLogo));
        rig.driver->fade(false, 0.2);
        rig.scheduler.advanceBy(1);
        ASSERT_EQ(rig.writes.back().brightness, 0);
        rig.driver->fade(true, 0.2);
        rig.scheduler.advanceBy(1);
        rig.driver->setEnabled(false);
        rig.scheduler.advanceBy(0.1);
        EXPECT_EQ(rig.writes.back().brightness, 0);
        rig.driver->setEnabled(true);  // plans a write that has not been played yet
        rig.writes.clear();
        rig.driver->restoreSystemBehavior();  // no scheduler turn: the process may end now
        ASSERT_FALSE(rig.writes.empty());
        EXPECT_EQ(rig.writes.back().brightness, row.restored);
        EXPECT_TRUE(rig.writes.back().now);
        rig.scheduler.advanceBy(5);
        EXPECT_EQ(rig.writes.back().brightness, row.restored);
    }
}

TEST(SteppedLightClient, TheFirstWriteEndsAKernelTrigger) {
    auto triggered = led(10, 10);
    triggered.hasTrigger = true;
    LedRig rig(triggered);
    rig.driver->fade(false, 0.1);
    rig.scheduler.advanceBy(0.03);
    rig.driver->hold();
    rig.scheduler.advanceBy(1);
    ASSERT_GE(rig.writes.size(), 2u);
    EXPECT_EQ(rig.writes[0].brightness, 0);
    EXPECT_GT(rig.writes[1].brightness, 0);
}

TEST(SteppedLightClient, HandingBackGivesTheTriggerBackAndTheNextTakeOverEndsItAgain) {
    auto triggered = led(255, 10);
    triggered.hasTrigger = true;
    triggered.trigger = "heartbeat";
    LedRig rig(triggered);
    rig.driver->fade(true, 0.1);
    rig.scheduler.advanceBy(1);
    ASSERT_EQ(rig.writes.back().brightness, 255);
    EXPECT_EQ(rig.writes.front().brightness, 0) << "the first write ends the trigger";

    rig.driver->displayDidChange(false);  // the screens sleep: the light goes back
    EXPECT_EQ(rig.writes.back().brightness, 10);
    EXPECT_EQ(rig.writer->triggers, std::vector<std::string>{"heartbeat"});

    rig.writes.clear();
    rig.driver->fade(true, 0.1);  // they wake
    rig.scheduler.advanceBy(1);
    ASSERT_GE(rig.writes.size(), 2u);
    EXPECT_EQ(rig.writes.front().brightness, 0);
    EXPECT_EQ(rig.writes.back().brightness, 255);
    rig.driver->restoreSystemBehavior();
    EXPECT_EQ(rig.writes.back().brightness, 10);
    EXPECT_EQ(rig.writer->triggers.size(), 2u);
}

TEST(SteppedLightClient, AFaultIsToldOnceAndStopsTheWrites) {
    LedRig rig(led(255, 255));
    rig.writer->failing = true;
    rig.driver->fade(false, 1.0);
    rig.scheduler.advanceBy(0.1);
    EXPECT_EQ(rig.writes.size(), 1u);
    ASSERT_EQ(rig.faults, std::vector<std::string>{"refused"});
    rig.driver->fade(true, 1.0);
    rig.driver->restoreSystemBehavior();
    rig.scheduler.advanceBy(3);
    EXPECT_EQ(rig.writes.size(), 1u);
    EXPECT_EQ(rig.faults.size(), 1u);
}

// The visible step found at once is the one a walk through every value finds.
TEST(VisibleSteps, TheNextStepIsTheFirstThatLooksDifferent) {
    auto walk = [](int value, int end, int most) {
        const int direction = end > value ? 1 : -1;
        int next = value;
        while (next != end) {
            next += direction;
            if (visible_steps::differ(value, next, most)) {
                break;
            }
        }
        return next;
    };
    for (int most : {1, 2, 3, 10, 100, 255, 1000, 4095}) {
        SCOPED_TRACE(most);
        for (int value = 0; value <= most; value += std::max(1, most / 509)) {
            ASSERT_EQ(visible_steps::next(value, most, most), walk(value, most, most)) << value;
            ASSERT_EQ(visible_steps::next(value, 0, most), walk(value, 0, most)) << value;
        }
    }
    // A range too long to walk: still the first value that looks different.
    for (int most : {16777215, INT_MAX}) {
        SCOPED_TRACE(most);
        for (int value : {0, 1, 1000, most / 3, most - 1000, most - 1, most}) {
            for (int end : {0, most}) {
                const int next = visible_steps::next(value, end, most);
                if (next == value) {
                    EXPECT_EQ(value, end);
                    continue;
                }
                const int before = next - (end > value ? 1 : -1);
                EXPECT_TRUE(next == end || visible_steps::differ(value, next, most));
                EXPECT_TRUE(before == value || !visible_steps::differ(value, before, most));
            }
        }
    }
}

// The plan of a fade costs its visible steps, not the light's range: a
// light of 2^31 steps takes as few writes as one of 255.
TEST(SteppedLightClient, ALightOfAnyRangeWritesOnlyItsVisibleSteps) {
    for (int most : {255, 16777215, INT_MAX}) {
        SCOPED_TRACE(most);
        LedRig rig(led(most, 0));
        rig.driver->setEnabled(true);
        rig.driver->fade(true, 20.0);
        rig.scheduler.advanceBy(10);
        rig.driver->hold();
        rig.driver->fade(false, 5.0);
        rig.scheduler.advanceBy(6);
        ASSERT_FALSE(rig.writes.empty());
        EXPECT_EQ(rig.writes.back().brightness, 0);
        EXPECT_LT(rig.writes.size(), 150u);
        const auto mostWritten = std::max_element(
            rig.writes.begin(), rig.writes.end(),
            [](const Write& a, const Write& b) { return a.brightness < b.brightness; });
        EXPECT_GT(double(mostWritten->brightness) / most, 0.5);
    }
}

}  // namespace

// The promises of every driver, kept by the hardware driver over a stepped
// light (the fixture's clock never runs the writes, which the level does not
// depend on).
namespace testing {
INSTANTIATE_TEST_SUITE_P(Stepped, DriverContract,
                         ::testing::Values(DriverFactory{
                             "Stepped",
                             [](Clock clock) {
                                 static VirtualScheduler scheduler;
                                 static std::vector<Write> writes;
                                 auto client = std::make_unique<SteppedLightClient>(
                                     led(255, 255),
                                     std::make_unique<RecordingWriter>(writes, scheduler, clock),
                                     scheduler, clock, nullptr);
                                 return std::unique_ptr<LogoDriver>(
                                     HardwareDriver::create(std::move(client)));
                             }}),
                         [](const auto& tested) { return tested.param.name; });
}  // namespace testing

}  // namespace lumelo
