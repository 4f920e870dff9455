/*
 * Tests the LED picker at two levels. The first is lightPickerItems, which turns a list of LEDs
 * and the chosen name into label and value pairs. The second is the LightPicker widget on a
 * LightChooser, built over in-memory LEDs and a virtual scheduler, with the settings held in
 * memory. Together they show that a pick writes or clears "ledName" and switches the chooser's
 * driver, that a vanished chosen LED keeps an entry marked "not there", and that the list is
 * rebuilt from the current LEDs when the popup opens.
 */
#include <gtest/gtest.h>

#include "lumelo/ports/MemoryLedLights.h"
#include "lumelo/runtime/VirtualScheduler.h"
#include "ui/controls/LightPicker.h"

namespace lumelo {
namespace {

// Two LED descriptions that the tests below reuse for the lists and the assertions.
const LedInfo logo{"tpacpi::lid_logo_dot", LedKind::logo};
const LedInfo keyboard{"tpacpi::kbd_backlight", LedKind::keyboardBacklight};

TEST(LightPicker, ItemsAreAutomaticThenEveryLedWithItsKind) {
    const std::vector<LedInfo> lights{
        {"hid-led::blue", LedKind::usbLight}, keyboard, logo, {"input3::capslock", LedKind::other}};
    // "Automatic" always comes first, with an empty value. The LEDs follow in the order given, not
    // sorted, each labelled with its kind in parentheses.
    EXPECT_EQ(lightPickerItems(lights, ""),
              (std::vector<LightPickerItem>{
                  {"Automatic", ""},
                  {"hid-led::blue (USB light)", "hid-led::blue"},
                  {"tpacpi::kbd_backlight (keyboard backlight)", "tpacpi::kbd_backlight"},
                  {"tpacpi::lid_logo_dot (logo)", "tpacpi::lid_logo_dot"},
                  {"input3::capslock (other)", "input3::capslock"}}));
    // A chosen name missing from the list still gets its own entry, marked "(not there)", so the
    // current choice stays visible.
    EXPECT_EQ(lightPickerItems({}, "gone::light"),
              (std::vector<LightPickerItem>{{"Automatic", ""},
                                            {"gone::light (not there)", "gone::light"}}));
}

TEST(LightPicker, PickingStoresTheChoiceAndTheListFollowsTheLeds) {
    MemorySettingsStore defaults;
    MemoryLedLights leds;
    leds.leds = {keyboard, logo};
    VirtualScheduler scheduler;
    // The driver is taken before the picker is built and kept, so the test can watch its hardware
    // state as the choice changes.
    LightChooser chooser(defaults, {&leds}, scheduler, scheduler.clock());
    auto driver = chooser.takeDriver();
    LightPicker picker(chooser);
    // Three items: Automatic plus the two LEDs.
    EXPECT_EQ(picker.count(), 3);
    EXPECT_EQ(picker.currentText(), "Automatic");

    // Index 1 is the keyboard LED, the first LED in leds.leds.
    picker.setCurrentIndex(1);
    EXPECT_EQ(defaults.stringValue("ledName"), keyboard.name);
    EXPECT_EQ(chooser.status().get().ledName, keyboard.name);
    EXPECT_EQ(picker.currentText(), "tpacpi::kbd_backlight (keyboard backlight)");

    // Unplugged, the chosen LED stays the choice.
    leds.leds = {logo};
    // The fault reports the chosen LED as gone, so the driver drops to simulation while the picker
    // keeps the choice.
    leds.fault(keyboard.name, "The light tpacpi::kbd_backlight is gone.");
    EXPECT_FALSE(driver->isHardware());
    EXPECT_EQ(picker.currentText(), "tpacpi::kbd_backlight (not there)");

    // A light plugged in meanwhile is listed when the list opens.
    leds.leds = {{"hid-led::blue", LedKind::usbLight}, logo};
    // Opening the popup rebuilds the items from the LEDs present now.
    picker.showPopup();
    EXPECT_GE(picker.findText("hid-led::blue (USB light)"), 0);
    picker.hidePopup();

    // Automatic removes the stored key, and the chooser falls back to the logo LED, which is real
    // hardware again.
    picker.setCurrentIndex(0);
    EXPECT_FALSE(defaults.value("ledName"));
    EXPECT_EQ(chooser.status().get().ledName, logo.name);
    EXPECT_TRUE(driver->isHardware());
    // Automatic, the USB light and the logo: the keyboard entry left along with its choice.
    EXPECT_EQ(picker.count(), 3) << "the missing LED's entry goes with the choice";
}

}  // namespace
}  // namespace lumelo
