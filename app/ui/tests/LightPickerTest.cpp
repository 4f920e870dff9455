#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include "lumelo/ports/MemoryLedLights.h"
#include "lumelo/runtime/VirtualScheduler.h"
#include "ui/controls/LightPicker.h"

namespace lumelo {
namespace {

const LedInfo logo{"tpacpi::lid_logo_dot", LedKind::logo};
const LedInfo keyboard{"tpacpi::kbd_backlight", LedKind::keyboardBacklight};

TEST(LightPicker, ItemsAreAutomaticThenEveryLedWithItsKind) {
    const std::vector<LedInfo> lights{
        {"hid-led::blue", LedKind::usbLight}, keyboard, logo, {"input3::capslock", LedKind::other}};
    EXPECT_EQ(lightPickerItems(lights, ""),
              (std::vector<LightPickerItem>{
                  {"Automatic", ""},
                  {"hid-led::blue (USB light)", "hid-led::blue"},
                  {"tpacpi::kbd_backlight (keyboard backlight)", "tpacpi::kbd_backlight"},
                  {"tpacpi::lid_logo_dot (logo)", "tpacpi::lid_logo_dot"},
                  {"input3::capslock (other)", "input3::capslock"}}));
    EXPECT_EQ(lightPickerItems({}, "gone::light"),
              (std::vector<LightPickerItem>{{"Automatic", ""},
                                            {"gone::light (not there)", "gone::light"}}));
}

TEST(LightPicker, PickingStoresTheChoiceAndTheStatusFollows) {
    MemorySettingsStore defaults;
    MemoryLedLights leds;
    leds.leds = {keyboard, logo};
    VirtualScheduler scheduler;
    LightChooser chooser(defaults, leds, scheduler, scheduler.clock());
    auto driver = chooser.takeDriver();
    LightPicker picker(chooser);

    EXPECT_EQ(picker.box()->count(), 3);
    EXPECT_EQ(picker.box()->currentText(), "Automatic");
    EXPECT_EQ(picker.status()->text(), "Controlling the logo light (tpacpi::lid_logo_dot)");

    picker.box()->setCurrentIndex(1);
    EXPECT_EQ(defaults.stringValue("ledName"), keyboard.name);
    EXPECT_EQ(picker.status()->text(), "Controlling the logo light (tpacpi::kbd_backlight)");
    EXPECT_EQ(picker.box()->currentText(), "tpacpi::kbd_backlight (keyboard backlight)");

    leds.fault(keyboard.name, "The light tpacpi::kbd_backlight is gone.");
    EXPECT_EQ(picker.status()->text(), "The light tpacpi::kbd_backlight is gone.");
    EXPECT_FALSE(driver->isHardware());

    picker.box()->setCurrentIndex(0);
    EXPECT_FALSE(defaults.value("ledName"));
    EXPECT_TRUE(driver->isHardware());
}

}  // namespace
}  // namespace lumelo
