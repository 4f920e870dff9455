/*
 * Tests how LightChooser picks the LED to drive: the stored choice first, else a logo LED, else a
 * simulated light. They also cover how it reacts when an LED is missing, faults or comes back.
 * Each test builds a Rig that fills MemoryLedLights, may store a chosen name, builds the chooser
 * on a VirtualScheduler and takes its SwitchingDriver. Time moves only through advanceBy, so
 * lookup timers fire at known moments. Status, opened clients, isHardware and the onSwitch count
 * are then compared with expected values.
 */
#include "LightChooser.h"

#include <gtest/gtest.h>

#include "lumelo/ports/MemoryLedLights.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

using Status = LightChooser::Status;

// One LED of each LedKind; only this one has the logo kind, so it alone is taken when nothing is
// chosen.
const LedInfo logo{"tpacpi::lid_logo_dot", LedKind::logo};
const LedInfo keyboard{"tpacpi::kbd_backlight", LedKind::keyboardBacklight};
const LedInfo usb{"hid-led::blue", LedKind::usbLight};

struct Rig {
    // The chosen name is stored before the chooser is built, so the chooser finds it at
    // construction; an empty string stores nothing, which means no choice.
    explicit Rig(std::vector<LedInfo> present, std::string chosen = {}) {
        leds.leds = std::move(present);
        if (!chosen.empty()) {
            defaults.setValue(LightChooser::ledNameKey, chosen);
        }
        chooser = std::make_unique<LightChooser>(defaults, LightProviders{&leds}, scheduler,
                                                 scheduler.clock());
        // The driver is kept here so tests can watch it flip between hardware and simulated as the
        // chooser switches.
        driver = chooser->takeDriver();
        // onSwitch is set after construction, so the chooser's first pick in its constructor never
        // counts in switches.
        chooser->onSwitch = [this] { ++switches; };
    }
    Status status() const { return chooser->status().get(); }

    MemorySettingsStore defaults;
    MemoryLedLights leds;
    VirtualScheduler scheduler;
    std::unique_ptr<LightChooser> chooser;
    std::unique_ptr<SwitchingDriver> driver;
    int switches = 0;
};

TEST(LightChooser, TakesTheChosenLedElseALogoLedElseNothing) {
    struct Row {
        const char* name;
        std::vector<LedInfo> present;
        std::string chosen;
        Status expected;
        std::vector<std::string> opened;
    };
    // Status is {ledName, problem} and opened lists the clients opened. In the last row the chosen
    // usb LED is absent but is still tried, so opened holds its name while status has an empty
    // ledName and a problem text.
    const Row rows[] = {
        {"no LEDs", {}, "", {}, {}},
        {"only LEDs that are not logos are left alone", {keyboard, usb}, "", {}, {}},
        {"a logo LED", {usb, logo, keyboard}, "", {logo.name, ""}, {logo.name}},
        {"the user's choice over the logo",
         {logo, keyboard},
         keyboard.name,
         {keyboard.name, ""},
         {keyboard.name}},
        {"a chosen LED that is not there",
         {logo},
         usb.name,
         {"", "The light hid-led::blue is not there."},
         {usb.name}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(row.present, row.chosen);
        EXPECT_EQ(rig.status(), row.expected);
        EXPECT_EQ(rig.leds.opened, row.opened);
        // The driver drives hardware exactly when a light name was resolved.
        EXPECT_EQ(rig.driver->isHardware(), !row.expected.ledName.empty());
    }
}

TEST(LightChooser, PicksUpAMissingLedWhenItArrives) {
    Rig rig({logo}, usb.name);
    ASSERT_FALSE(rig.driver->isHardware());
    // The one entry in opened is the constructor's attempt; 12 s of waiting while the LED is
    // absent adds no other.
    rig.scheduler.advanceBy(12);
    EXPECT_EQ(rig.leds.opened.size(), 1u) << "nothing opens while the LED is missing";
    rig.leds.leds.push_back(usb);
    // Once the LED is listed, one lookAgainS interval is enough for the chooser to open it, switch
    // once and leave no timer pending.
    rig.scheduler.advanceBy(LightChooser::lookAgainS);
    EXPECT_EQ(rig.status(), (Status{usb.name, ""}));
    EXPECT_TRUE(rig.driver->isHardware());
    EXPECT_EQ(rig.switches, 1);
    EXPECT_EQ(rig.scheduler.pendingCount(), 0u);
}

TEST(LightChooser, AFaultFallsBackAndTheLedIsTakenUpAgain) {
    Rig rig({usb});
    rig.chooser->choose(usb.name);
    ASSERT_TRUE(rig.driver->isHardware());
    // Reset so the count below covers only switches caused by faults.
    rig.switches = 0;

    // Refused while still there: simulated, no timer, tried again on recheck.
    rig.leds.fault(usb.name, "The system refused to set hid-led::blue: not in the foreground.");
    EXPECT_FALSE(rig.driver->isHardware());
    EXPECT_EQ(rig.status().problem,
              "The system refused to set hid-led::blue: not in the foreground.");
    // A refusal while the LED is still listed starts no lookup timer; only recheck retries it.
    EXPECT_EQ(rig.scheduler.pendingCount(), 0u);
    EXPECT_EQ(rig.switches, 1);
    rig.chooser->recheck();
    EXPECT_EQ(rig.status(), (Status{usb.name, ""}));

    // Unplugged: looked for every 5 s until it is back.
    rig.leds.leds.clear();
    rig.leds.fault(usb.name, "The light hid-led::blue is gone.");
    // With the LED gone from the list, recheck falls back and starts the periodic lookup that the
    // refusal did not.
    rig.chooser->recheck();
    EXPECT_FALSE(rig.driver->isHardware());
    // Thirty seconds of lookups that find nothing keep the driver simulated.
    rig.scheduler.advanceBy(30);
    EXPECT_FALSE(rig.driver->isHardware());
    rig.leds.leds.push_back(usb);
    rig.scheduler.advanceBy(LightChooser::lookAgainS);
    EXPECT_EQ(rig.status(), (Status{usb.name, ""}));

    // A fault from a client no longer in use changes nothing.
    rig.leds.leds.push_back(logo);
    rig.chooser->choose(logo.name);
    // The usb client was replaced when logo was chosen, so this fault must leave the status on
    // logo.
    rig.leds.fault(usb.name, "late");
    EXPECT_EQ(rig.status(), (Status{logo.name, ""}));
}

TEST(LightChooser, ChoosingStoresTheChoiceAndHandsTheOldLightBack) {
    Rig rig({logo, keyboard});
    std::vector<std::string> logoWrites;  // the client goes with its driver
    // Writes to the logo client are captured to see what the chooser leaves on it when it switches
    // away.
    rig.leds.client(logo.name)->onWrite = [&](const std::string& w) { logoWrites.push_back(w); };
    rig.chooser->choose(keyboard.name);
    EXPECT_EQ(rig.defaults.stringValue("ledName"), keyboard.name);
    EXPECT_EQ(rig.status().ledName, keyboard.name);
    ASSERT_FALSE(logoWrites.empty());
    // The last write sets the fade duration back to zero as the logo light is handed back.
    EXPECT_EQ(logoWrites.back(), "LEPWMFactorFadeDuration = 0.0");

    // An empty choice removes the stored key, and the automatic pick takes the logo again; that is
    // the second switch.
    rig.chooser->choose("");
    EXPECT_FALSE(rig.defaults.value("ledName"));
    EXPECT_EQ(rig.status().ledName, logo.name);
    EXPECT_EQ(rig.chooser->chosenName(), "");
    EXPECT_EQ(rig.switches, 2);
}

TEST(LightChooser, StatusInWords) {
    // One case for each Status shape: a controlled light, a problem text, and neither, which reads
    // as simulated.
    EXPECT_EQ(lightStatusText({"tpacpi::lid_logo_dot", ""}),
              "Controlling the logo light (tpacpi::lid_logo_dot)");
    EXPECT_EQ(lightStatusText({"", "The light x is gone."}), "The light x is gone.");
    EXPECT_EQ(lightStatusText({}), "No glowing logo light, so it's simulated");
}

}  // namespace
}  // namespace lumelo
