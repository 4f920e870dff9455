// The sysfs LEDs on a fake tree, in virtual time; the logind writer against a
// fake logind on a private bus.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <climits>

#include "BusDaemon.h"
#include "DriverContract.h"
#include "FakeLogind.h"
#include "TestSupport.h"
#include "lumelo/light/HardwareDriver.h"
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
                                 // These are static so they outlive each factory call: the client
                                 // keeps the scheduler it was given, while the SysfsLeds may go
                                 // away because it hands over only its scheduler and clock.
                                 static FakeLedTree tree;
                                 static VirtualScheduler scheduler;
                                 tree.add("platform::lid_logo", 255, 255);
                                 // An empty bus address finds no logind, so the LED is written
                                 // through its brightness file.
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

class SysfsLedsTest : public ::testing::Test {
  protected:
    SysfsLedsTest() {
        // The arguments are name, max, brightness, and optionally trigger and device path. The
        // device paths decide the kinds: the usb1 path makes hid-led::blue a usbLight. "[none]"
        // leaves it with no trigger, while capslock has kbd-capslock active.
        tree.add("tpacpi::lid_logo_dot", 1, 1);
        tree.add("tpacpi::kbd_backlight", 2, 1);
        tree.add("hid-led::blue", 255, 0, "[none]", "devices/pci0000:00/usb1/1-1/1-1:1.0");
        tree.add("input3::capslock", 1, 0, "none [kbd-capslock]", "devices/platform/i8042");
    }

    // A driver over the LED, written through whatever serves the system bus.
    std::unique_ptr<HardwareDriver> openThroughTheSystemBus(const std::string& name,
                                                            const QString& busAddress = {}) {
        // Recreated on each call, so each driver sees the bus it asked for. By default that is the
        // fixture's private bus.
        leds = std::make_unique<SysfsLeds>(
            tree.root().toStdString(),
            (busAddress.isEmpty() ? systemBus.address() : busAddress).toStdString(), scheduler,
            scheduler.clock());
        // Every fault of the client lands in the fixture's faults, where tests read it.
        auto opened = leds->open(name, [this](std::string r) { faults.push_back(r); });
        return HardwareDriver::create(std::move(opened.client));
    }

    testing::FakeLedTree tree;
    VirtualScheduler scheduler;
    testing::PrivateBus systemBus;
    std::unique_ptr<SysfsLeds> leds;
    std::vector<std::string> faults;
};

TEST_F(SysfsLedsTest, ListsEveryLedWithItsKind) {
    SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler, scheduler.clock());
    // The expected order is by name. The lid logo is matched through "logo" and the backlight
    // through its suffix.
    EXPECT_EQ(leds.list(),
              (std::vector<LedInfo>{{"hid-led::blue", LedKind::usbLight},
                                    {"input3::capslock", LedKind::other},
                                    {"tpacpi::kbd_backlight", LedKind::keyboardBacklight},
                                    {"tpacpi::lid_logo_dot", LedKind::logo}}));
    // A root that does not exist lists nothing and does not throw.
    SysfsLeds none("/nonexistent", std::string(), scheduler, scheduler.clock());
    EXPECT_TRUE(none.list().empty());
}

TEST_F(SysfsLedsTest, OpeningReadsTheLedAndWritesItsFileWithoutLogind) {
    SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler, scheduler.clock());
    // One name is absent, one is empty and one contains '/'. Each gives no client and a non-empty
    // problem.
    for (const char* missing : {"nothing::here", "", "../leds"}) {
        SCOPED_TRACE(missing);
        auto opened = leds.open(missing, {});
        EXPECT_FALSE(opened.client);
        EXPECT_FALSE(opened.problem.empty());
    }
    // Without max_brightness the number cannot be read, and open reports exactly that.
    QFile::remove(tree.folder("tpacpi::kbd_backlight") + "/max_brightness");
    EXPECT_EQ(leds.open("tpacpi::kbd_backlight", {}).problem,
              "Lumelo can't read the brightness of tpacpi::kbd_backlight.");

    std::vector<std::string> faults;
    // With no bus address this LED is written through its file. It starts at brightness 0, and the
    // driver reports it as not enabled.
    auto driver = HardwareDriver::create(
        leds.open("hid-led::blue", [&](std::string reason) { faults.push_back(reason); }).client);
    ASSERT_TRUE(driver);
    EXPECT_FALSE(driver->isEnabled());
    driver->setEnabled(true);
    driver->fade(true, 0.5);
    // One virtual second covers the 0.5 s fade, so the file ends at the full 255.
    scheduler.advanceBy(1);
    EXPECT_EQ(tree.brightness("hid-led::blue"), 255);

    // With the LED's folder gone, the next write fails, and the fault check finds the path missing
    // and says so.
    tree.remove("hid-led::blue");
    driver->fade(false, 0.5);
    scheduler.advanceBy(1);
    EXPECT_EQ(faults, std::vector<std::string>{"The light hid-led::blue is gone."});
}

TEST_F(SysfsLedsTest, AnLedOfAnyRangeFadesInItsVisibleSteps) {
    // A max of INT_MAX checks that the stepping reaches the top of any range. Three virtual
    // seconds cover the 2 s fade.
    tree.add("huge::logo", INT_MAX, 0);
    SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler, scheduler.clock());
    auto driver = HardwareDriver::create(leds.open("huge::logo", {}).client);
    ASSERT_TRUE(driver);
    driver->setEnabled(true);
    driver->fade(true, 2.0);
    scheduler.advanceBy(3);
    EXPECT_EQ(tree.brightness("huge::logo"), INT_MAX);
}

// A FIFO in place of an LED's file (no sysfs has one) never holds the app:
// it is refused when the LED opens, and a write into one is a fault, told once.
TEST_F(SysfsLedsTest, AFifoInPlaceOfTheBrightnessNeverBlocks) {
    // Builds the path of an LED's brightness file in the fake tree.
    const auto brightness = [this](const char* led) {
        return (tree.folder(led) + "/brightness").toStdString();
    };
    tree.add("fifo::logo", 255, 255);
    // Replacing brightness with a FIFO makes readAttribute refuse it, so the open fails at reading
    // instead of blocking.
    QFile::remove(QString::fromStdString(brightness("fifo::logo")));
    ASSERT_EQ(::mkfifo(brightness("fifo::logo").c_str(), 0600), 0);
    SysfsLeds leds(tree.root().toStdString(), std::string(), scheduler, scheduler.clock());
    EXPECT_EQ(leds.open("fifo::logo", {}).problem,
              "Lumelo can't read the brightness of fifo::logo.");

    struct Row {
        const char* name;
        bool withReader;
        const char* fault;
    };
    // Without a reader only the start of the message is checked. With a reader the whole message
    // is fixed.
    for (const auto& row : {Row{"nobody reads", false, "Lumelo couldn't set hid-led::blue ("},
                            Row{"someone reads", true,
                                "Lumelo couldn't set hid-led::blue (its brightness is not a file "
                                "it can write)."}}) {
        SCOPED_TRACE(row.name);
        // Added fresh for each row and removed at its end, so the rows do not share a FIFO.
        tree.add("hid-led::blue", 255, 0);
        std::vector<std::string> faults;
        auto driver = HardwareDriver::create(
            leds.open("hid-led::blue", [&](std::string reason) { faults.push_back(reason); })
                .client);
        ASSERT_TRUE(driver);
        // The FIFO is swapped in only after a successful open, so it is the writes that meet it.
        QFile::remove(QString::fromStdString(brightness("hid-led::blue")));
        ASSERT_EQ(::mkfifo(brightness("hid-led::blue").c_str(), 0600), 0);
        // Opened non-blocking so the test does not wait for a writer. An open reader is what would
        // let a write into the FIFO succeed.
        const int reader = row.withReader
                               ? ::open(brightness("hid-led::blue").c_str(), O_RDONLY | O_NONBLOCK)
                               : -1;
        driver->setEnabled(true);
        driver->fade(true, 0.5);
        scheduler.advanceBy(1);
        driver->fade(false, 0.5);
        // Several writes and a hand-back follow the first failure, yet exactly one fault must be
        // told.
        driver->restoreSystemBehavior();
        scheduler.advanceBy(1);
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_TRUE(faults[0].starts_with(row.fault)) << faults[0];
        if (reader >= 0) {
            char buffer[64];
            // A read of zero or less shows that no byte reached the FIFO.
            EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "nothing went into the FIFO";
            ::close(reader);
        }
        tree.remove("hid-led::blue");
    }
}

TEST_F(SysfsLedsTest, WritesGoThroughLogindWhenItIsThere) {
    ASSERT_TRUE(systemBus.isRunning());
    // Runs a separate fake logind on the private bus, serving the same tree, so its calls can be
    // counted.
    testing::FakeLogindProcess logind(LUMELO_FAKE_LOGIND_PATH, systemBus.address(), tree.root());
    ASSERT_TRUE(logind.isReady());
    auto driver = openThroughTheSystemBus("tpacpi::lid_logo_dot");
    ASSERT_TRUE(driver);
    // The logo dot is at its max of 1, so the driver starts enabled.
    EXPECT_TRUE(driver->isEnabled());
    driver->fade(false, 0.5);
    scheduler.advanceBy(1);
    // The call crosses to another process, so it is waited for in real time rather than virtual
    // time.
    ASSERT_TRUE(testing::waitFor([&] { return logind.calls().size() == 1; }));
    EXPECT_EQ(logind.calls()[0].name, "tpacpi::lid_logo_dot");
    // A fade down to off arrives as a single call with brightness 0.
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
    // Virtual time advances in small steps inside the real-time wait, so the scheduled writes go
    // out while the refusal comes back.
    ASSERT_TRUE(testing::waitFor([&] {
        scheduler.advanceBy(0.05);
        return !faults.empty();
    }));
    EXPECT_EQ(faults, std::vector<std::string>{"The system refused to set tpacpi::lid_logo_dot: "
                                               "Session is not in foreground, refusing."});
    testing::waitFor([] { return false; }, 200);  // what was sent has arrived
    // The count after the refusal is the baseline; no later fade or hand-back may add to it.
    const auto refused = logind.calls().size();
    driver->fade(true, 0.5);
    driver->restoreSystemBehavior();
    scheduler.advanceBy(1);
    testing::waitFor([] { return false; }, 200);
    EXPECT_EQ(logind.calls().size(), refused) << "no more writes after a refusal";
    EXPECT_EQ(faults.size(), 1u);
    // The refused write never reached the tree, so the dot keeps its starting brightness of 1.
    EXPECT_EQ(tree.brightness("tpacpi::lid_logo_dot"), 1);
}

TEST_F(SysfsLedsTest, ASystemBusThatGoesAwayIsToldOnce) {
    // The test uses its own bus daemon so it can stop it without touching the fixture's bus.
    testing::BusDaemon bus;
    ASSERT_TRUE(bus.isRunning());
    const auto address = QString::fromStdString(bus.address());
    testing::FakeLogindProcess logind(LUMELO_FAKE_LOGIND_PATH, address, tree.root());
    ASSERT_TRUE(logind.isReady());
    auto driver = openThroughTheSystemBus("tpacpi::lid_logo_dot", address);
    ASSERT_TRUE(driver);
    // The bus stops after the open succeeded, so it is a write that fails.
    bus.stop();
    driver->fade(false, 0.5);
    ASSERT_TRUE(testing::waitFor([&] {
        scheduler.advanceBy(0.05);
        return !faults.empty();
    }));
    // Only the start of the message is checked.
    EXPECT_TRUE(faults[0].starts_with("Lumelo couldn't set tpacpi::lid_logo_dot (")) << faults[0];
    driver->restoreSystemBehavior();
    testing::waitFor([] { return false; }, 200);
    // The hand-back after the failure adds no second fault.
    EXPECT_EQ(faults.size(), 1u);
}

}  // namespace
}  // namespace lumelo
