#include <gtest/gtest.h>

#include "lumelo/ports/LightProvider.h"
#include "lumelo/ports/MemoryLedLights.h"

namespace lumelo {
namespace {

// Two kinds of light as one list: sorted by name, a name claimed by the first
// kind that lists it, and a light nobody lists left to the first kind.
TEST(LightProviders, OneListOverEveryKindAndEachNameOpensWithItsOwner) {
    MemoryLedLights leds;
    leds.leds = {{"tpacpi::lid_logo_dot", LedKind::logo}, {"usb::shared", LedKind::usbLight}};
    MemoryLedLights usb;
    usb.leds = {{"a-usb-light", LedKind::usbLight}, {"usb::shared", LedKind::other}};
    const LightProviders lights{&leds, &usb};

    EXPECT_EQ(lights.list(), (std::vector<LedInfo>{{"a-usb-light", LedKind::usbLight},
                                                   {"tpacpi::lid_logo_dot", LedKind::logo},
                                                   {"usb::shared", LedKind::usbLight}}));
    EXPECT_TRUE(lights.open("a-usb-light", {}).client);
    EXPECT_TRUE(lights.open("usb::shared", {}).client);
    EXPECT_EQ(lights.open("unplugged", {}).problem, "The light unplugged is not there.");
    EXPECT_EQ(leds.opened, (std::vector<std::string>{"usb::shared", "unplugged"}));
    EXPECT_EQ(usb.opened, std::vector<std::string>{"a-usb-light"});

    const LightProviders none;
    EXPECT_TRUE(none.list().empty());
    EXPECT_EQ(none.open("x", {}).problem, "The light x is not there.");
}

}  // namespace
}  // namespace lumelo
