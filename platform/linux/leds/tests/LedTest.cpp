// The LED client and the sysfs LEDs on a fake tree, in virtual time; the
// logind writer against a fake logind on a private bus.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>

#include "BusDaemon.h"
#include "DriverContract.h"
#include "FakeLogind.h"
#include "TestSupport.h"
#include "lumelo/light/HardwareDriver.h"
#include "lumelo/light/Spring.h"
#include "lumelo/platform/LedClient.h"
#include "lumelo/platform/SysfsLeds.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo::testing {

// The promises of every driver, kept by the hardware driver over an LED of a
// fake tree (written through its file; the fixture's clock never runs the
// writes, which the level does not depend on).
INSTANTIATE_TEST_SUITE_P(Led, DriverContract,
                         ::testing::Values(testing::DriverFactory{
                             "Led",
                             [](Clock clock) {
                                 static FakeLedTree tree;
                                 static VirtualScheduler scheduler;
                                 tree.add("platform::lid_logo", 255, 255);
                                 SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler,
                                                clock);
                                 auto opened = leds.open("platform::lid_logo", {});
                                 return std::unique_ptr<LogoDriver>(
                                     HardwareDriver::create(std::move(opened.client)));
                             }}),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace lumelo::testing

namespace lumelo {
namespace {

using testing::FakeLedTree;

struct Write {
    double atS;
    int brightness;
    bool now = false;  // written at once, not played
};

class RecordingWriter final : public ScheduledLedWriter {
  public:
    RecordingWriter(std::vector<Write>& log, Scheduler& scheduler, const Clock& clock)
        : ScheduledLedWriter(scheduler, clock), log_(log), clock_(clock) {}
    void writeNow(int brightness) override {
        writingNow_ = true;
        ScheduledLedWriter::writeNow(brightness);
        writingNow_ = false;
    }
    bool failing = false;

  protected:
    void writeOne(int brightness) override {
        log_.push_back({clock_(), brightness, writingNow_});
        if (failing) {
            fault("refused");
        }
    }

  private:
    std::vector<Write>& log_;
    const Clock& clock_;
    bool writingNow_ = false;
};

// A hardware driver over an LED client with a recording writer, in virtual time.
struct LedRig {
    explicit LedRig(LedClient::Led led) {
        led.folder = tree.folder(QString::fromStdString(led.name)).toStdString();
        tree.add(QString::fromStdString(led.name), led.maxBrightness, led.brightness);
        auto recording = std::make_unique<RecordingWriter>(writes, scheduler, clock);
        writer = recording.get();
        auto client = std::make_unique<LedClient>(
            led, std::move(recording), scheduler, clock,
            [this](std::string reason) { faults.push_back(std::move(reason)); });
        driver = HardwareDriver::create(std::move(client));
    }
    LedClient& client() { return static_cast<LedClient&>(driver->client()); }

    FakeLedTree tree;
    VirtualScheduler scheduler{100};
    Clock clock = scheduler.clock();
    std::vector<Write> writes;
    std::vector<std::string> faults;
    RecordingWriter* writer = nullptr;
    std::unique_ptr<HardwareDriver> driver;
};

LedClient::Led led(int maxBrightness, int brightness, bool isLogo = true) {
    return {.name = isLogo ? "test::logo" : "test::kbd_backlight",
            .folder = {},
            .maxBrightness = maxBrightness,
            .brightness = brightness,
            .isLogo = isLogo};
}

TEST(LedClient, WritesFollowTheCurveAtMostSixtyTimesASecondAndStopWhenStill) {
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

TEST(LedClient, ASlowFadeWritesTheStepsOneCanSee) {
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

TEST(LedClient, AChangeOfCourseRightAfterAWriteDoesNotRepeatIt) {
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

TEST(LedClient, ATwoStateLedSwitchesOnceAtHalfLevel) {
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

TEST(LedClient, BacklightOffDarkensAndHandingBackRestoresAtOnce) {
    struct Row {
        const char* name;
        bool isLogo;
        int original;
        int restored;
    };
    for (const auto& row :
         {Row{"logo LED: lit", true, 3, 10}, Row{"other LED: as before", false, 3, 3}}) {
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

TEST(LedClient, TheFirstWriteEndsAKernelTrigger) {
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

TEST(LedClient, AFaultIsToldOnceAndStopsTheWrites) {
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

    LedRig gone(led(255, 255));
    gone.writer->failing = true;
    gone.tree.remove("test::logo");
    gone.driver->fade(false, 1.0);
    gone.scheduler.advanceBy(0.1);
    EXPECT_EQ(gone.faults, std::vector<std::string>{"The light test::logo is gone."});
}

class SysfsLedsTest : public ::testing::Test {
  protected:
    SysfsLedsTest() {
        tree.add("tpacpi::lid_logo_dot", 1, 1);
        tree.add("tpacpi::kbd_backlight", 2, 1);
        tree.add("hid-led::blue", 255, 0, "[none]", "devices/pci0000:00/usb1/1-1/1-1:1.0");
        tree.add("input3::capslock", 1, 0, "none [kbd-capslock]", "devices/platform/i8042");
    }

    // A driver over the LED, written through whatever serves the system bus.
    std::unique_ptr<HardwareDriver> openThroughTheSystemBus(const std::string& name,
                                                            const QString& busAddress = {}) {
        leds = std::make_unique<SysfsLeds>(
            tree.root().toStdString(),
            (busAddress.isEmpty() ? systemBus.address() : busAddress).toStdString(), scheduler,
            scheduler.clock());
        auto opened = leds->open(name, [this](std::string r) { faults.push_back(r); });
        return HardwareDriver::create(std::move(opened.client));
    }

    FakeLedTree tree;
    VirtualScheduler scheduler;
    testing::PrivateBus systemBus;
    std::unique_ptr<SysfsLeds> leds;
    std::vector<std::string> faults;
};

TEST_F(SysfsLedsTest, ListsEveryLedWithItsKind) {
    SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler, scheduler.clock());
    EXPECT_EQ(leds.list(),
              (std::vector<LedInfo>{{"hid-led::blue", LedKind::usbLight},
                                    {"input3::capslock", LedKind::other},
                                    {"tpacpi::kbd_backlight", LedKind::keyboardBacklight},
                                    {"tpacpi::lid_logo_dot", LedKind::logo}}));
    SysfsLeds none("/nonexistent", std::string(), scheduler, scheduler.clock());
    EXPECT_TRUE(none.list().empty());
}

TEST_F(SysfsLedsTest, OpeningReadsTheLedAndWritesItsFileWithoutLogind) {
    SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler, scheduler.clock());
    for (const char* missing : {"nothing::here", "", "../leds"}) {
        SCOPED_TRACE(missing);
        auto opened = leds.open(missing, {});
        EXPECT_FALSE(opened.client);
        EXPECT_FALSE(opened.problem.empty());
    }
    QFile::remove(tree.folder("tpacpi::kbd_backlight") + "/max_brightness");
    EXPECT_EQ(leds.open("tpacpi::kbd_backlight", {}).problem,
              "Lumelo can't read the brightness of tpacpi::kbd_backlight.");

    std::vector<std::string> faults;
    auto driver = HardwareDriver::create(
        leds.open("hid-led::blue", [&](std::string reason) { faults.push_back(reason); }).client);
    ASSERT_TRUE(driver);
    EXPECT_FALSE(driver->isEnabled());
    driver->setEnabled(true);
    driver->fade(true, 0.5);
    scheduler.advanceBy(1);
    EXPECT_EQ(tree.brightness("hid-led::blue"), 255);

    tree.remove("hid-led::blue");
    driver->fade(false, 0.5);
    scheduler.advanceBy(1);
    EXPECT_EQ(faults, std::vector<std::string>{"The light hid-led::blue is gone."});
}

TEST_F(SysfsLedsTest, WritesGoThroughLogindWhenItIsThere) {
    ASSERT_TRUE(systemBus.isRunning());
    testing::FakeLogindProcess logind(LUMELO_FAKE_LOGIND_PATH, systemBus.address(), tree.root());
    ASSERT_TRUE(logind.isReady());
    auto driver = openThroughTheSystemBus("tpacpi::lid_logo_dot");
    ASSERT_TRUE(driver);
    EXPECT_TRUE(driver->isEnabled());
    driver->fade(false, 0.5);
    scheduler.advanceBy(1);
    ASSERT_TRUE(testing::waitFor([&] { return logind.calls().size() == 1; }));
    EXPECT_EQ(logind.calls()[0].name, "tpacpi::lid_logo_dot");
    EXPECT_EQ(logind.calls()[0].brightness, 0u);

    // Handing back waits for logind: the LED is lit when the call returns.
    driver->restoreSystemBehavior();
    EXPECT_EQ(tree.brightness("tpacpi::lid_logo_dot"), 1);
    scheduler.advanceBy(1);
    EXPECT_TRUE(faults.empty());
}

TEST_F(SysfsLedsTest, ARefusalIsToldOnceAndEndsTheWrites) {
    ASSERT_TRUE(systemBus.isRunning());
    testing::FakeLogindProcess logind(LUMELO_FAKE_LOGIND_PATH, systemBus.address(), tree.root(),
                                      "Session is not in foreground, refusing.");
    ASSERT_TRUE(logind.isReady());
    auto driver = openThroughTheSystemBus("tpacpi::lid_logo_dot");
    ASSERT_TRUE(driver);
    driver->fade(false, 0.5);
    ASSERT_TRUE(testing::waitFor([&] {
        scheduler.advanceBy(0.05);
        return !faults.empty();
    }));
    EXPECT_EQ(faults, std::vector<std::string>{"The system refused to set tpacpi::lid_logo_dot: "
                                               "Session is not in foreground, refusing."});
    testing::waitFor([] { return false; }, 200);  // what was sent has arrived
    const auto refused = logind.calls().size();
    driver->fade(true, 0.5);
    driver->restoreSystemBehavior();
    scheduler.advanceBy(1);
    testing::waitFor([] { return false; }, 200);
    EXPECT_EQ(logind.calls().size(), refused) << "no more writes after a refusal";
    EXPECT_EQ(faults.size(), 1u);
    EXPECT_EQ(tree.brightness("tpacpi::lid_logo_dot"), 1);
}

TEST_F(SysfsLedsTest, ASystemBusThatGoesAwayIsToldOnce) {
    testing::BusDaemon bus;
    ASSERT_TRUE(bus.isRunning());
    const auto address = QString::fromStdString(bus.address());
    testing::FakeLogindProcess logind(LUMELO_FAKE_LOGIND_PATH, address, tree.root());
    ASSERT_TRUE(logind.isReady());
    auto driver = openThroughTheSystemBus("tpacpi::lid_logo_dot", address);
    ASSERT_TRUE(driver);
    bus.stop();
    driver->fade(false, 0.5);
    ASSERT_TRUE(testing::waitFor([&] {
        scheduler.advanceBy(0.05);
        return !faults.empty();
    }));
    EXPECT_TRUE(faults[0].starts_with("Lumelo couldn't set tpacpi::lid_logo_dot (")) << faults[0];
    driver->restoreSystemBehavior();
    testing::waitFor([] { return false; }, 200);
    EXPECT_EQ(faults.size(), 1u);
}

}  // namespace
}  // namespace lumelo
