/*
 * Checks the property writes HardwareDriver sends through a RecordingBrightnessClient for each
 * call, when creation refuses a client, how reads fall back, and how SwitchingDriver carries the
 * enabled switch from one driver to the next. Each case builds a fresh driver with make(), so no
 * state passes between rows. The recorded strings are compared as whole ordered lists, so an
 * extra, missing or reordered write fails a row.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lumelo/light/HardwareDriver.h"
#include "lumelo/light/RecordingBrightnessClient.h"
#include "lumelo/light/SwitchingDriver.h"

namespace lumelo {
namespace {

namespace key = brightness_key;

struct Made {
    std::unique_ptr<HardwareDriver> driver;
    RecordingBrightnessClient* client = nullptr;  // owned by the driver
};

// Seeds the backlight mode with 2.0 because creation refuses a client without a numeric mode. The
// raw client pointer is taken before the move, so the test can still read the writes of a client
// the driver now owns.
Made make(std::vector<std::uint64_t> keyboards = {7, 9}, bool keyboardMethod = true) {
    auto client = std::make_unique<RecordingBrightnessClient>();
    client->properties.emplace(std::string(key::backlightMode), 2.0);
    client->keyboards = std::move(keyboards);
    client->hasKeyboardMethod = keyboardMethod;
    Made made;
    made.client = client.get();
    made.driver = HardwareDriver::create(std::move(client));
    return made;
}

using Writes = std::vector<std::string>;

// The cases call this write a freeze. It opens every fade whose heading is unset or points the
// same way as the new fade.
const std::string freeze = "LEPWMFactorFadeDuration = 1e+09";
const std::string lit = "DisplayLogicalState = 2.0";
const std::string dark = "DisplayLogicalState = 1.0";
const Writes keyboardsLit = {"DisplayLogicalState[7] = 2", "DisplayLogicalState[9] = 2"};

// Concatenates the groups in order, so an expectation can place keyboardsLit between other writes.
Writes join(std::initializer_list<Writes> parts) {
    Writes all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(HardwareDriver, WriteSequences) {
    struct Row {
        const char* name;
        std::function<void(HardwareDriver&)> before;  // not recorded
        std::function<void(HardwareDriver&)> act;
        Writes expected;
        // These defaults match make(), so only the two keyboard rows need to override them.
        std::vector<std::uint64_t> keyboards = {7, 9};
        bool keyboardMethod = true;
    };
    auto nothing = [](HardwareDriver&) {};
    // In the short-fade row, the requested 0.0001 s appears as 0.001 in the expected writes, and
    // no freeze comes first because the heading was lit.
    const Row rows[] = {
        {"first fade after creation", nothing, [](auto& d) { d.fade(true, 0.5); },
         join({{freeze, dark}, keyboardsLit, {"LEPWMFactorFadeDuration = 0.5", lit}})},
        {"a second fade the same way freezes and flips again", [](auto& d) { d.fade(true, 0.5); },
         [](auto& d) { d.fade(true, 0.5); },
         join({{freeze, dark}, keyboardsLit, {"LEPWMFactorFadeDuration = 0.5", lit}})},
        {"a short fade after lit needs no freeze", [](auto& d) { d.fade(true, 0.5); },
         [](auto& d) { d.fade(false, 0.0001); },
         join({{"LEPWMFactorFadeDuration = 0.001", dark}, keyboardsLit})},
        {"hold right after creation leaves the heading lit", nothing,
         [](auto& d) {
             d.hold();
             d.fade(false, 1);  // lit heading: no freeze needed
         },
         join({{freeze, dark},
               keyboardsLit,
               {lit, "LEPWMFactorFadeDuration = 1.0", dark},
               keyboardsLit})},
        {"hold after a fade flips the heading",
         [](auto& d) { d.fade(false, 1); },
         [](auto& d) { d.hold(); },
         {freeze, lit}},
        {"display sleep hands back and dims the keyboards, then the heading is unset",
         [](auto& d) { d.fade(true, 1); },
         [](auto& d) {
             // Sleep writes duration 0.0 and keyboards at 1 at once. It also clears the heading,
             // so the following fade starts with a freeze.
             d.displayDidChange(false);
             d.fade(false, 1);
         },
         join({{"LEPWMFactorFadeDuration = 0.0", "DisplayLogicalState[7] = 1",
                "DisplayLogicalState[9] = 1", freeze, lit, "LEPWMFactorFadeDuration = 1.0", dark},
               keyboardsLit})},
        {"display wake lights the keyboards only", [](auto& d) { d.fade(true, 1); },
         [](auto& d) { d.displayDidChange(true); }, keyboardsLit},
        {"restore fades lit, then hands back", [](auto& d) { d.fade(true, 1); },
         [](auto& d) { d.restoreSystemBehavior(); },
         join({{freeze, dark},
               keyboardsLit,
               {"LEPWMFactorFadeDuration = 0.4", lit, "LEPWMFactorFadeDuration = 0.0"}})},
        {"the backlight switch",
         nothing,
         [](auto& d) {
             d.setEnabled(false);
             d.setEnabled(true);
         },
         {"LEBacklightMode = 0.0", "LEBacklightMode = 2.0"}},
        {"no keyboard ids",
         nothing,
         [](auto& d) { d.fade(true, 0.5); },
         {freeze, dark, "LEPWMFactorFadeDuration = 0.5", lit},
         {}},
        {"no keyboard method",
         nothing,
         [](auto& d) {
             d.fade(true, 0.5);
             d.displayDidChange(false);
         },
         {freeze, dark, "LEPWMFactorFadeDuration = 0.5", lit, "LEPWMFactorFadeDuration = 0.0"},
         {7, 9},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh driver per row keeps the rows independent of each other's heading.
        auto [driver, client] = make(row.keyboards, row.keyboardMethod);
        ASSERT_TRUE(driver);
        EXPECT_TRUE(client->writes.empty()) << "creation writes nothing";
        row.before(*driver);
        // Clearing after before() means only act()'s writes are compared, while before() still
        // sets the driver's heading.
        client->writes.clear();
        row.act(*driver);
        EXPECT_EQ(client->writes, row.expected);
    }
}

TEST(HardwareDriver, CreationNeedsANumericBacklightMode) {
    using Setup = std::function<void(RecordingBrightnessClient&)>;
    const std::pair<const char*, Setup> rows[] = {
        {"nothing", [](auto&) {}},
        {"a text", [](auto& c) { c.properties[std::string(key::backlightMode)] = "on"; }},
        {"a dictionary",
         [](auto& c) {
             c.properties[std::string(key::backlightMode)] = BrightnessDictionary{{"Factor", 1.0}};
         }},
    };
    // Each client lacks a numeric backlight mode, so create must return null.
    for (const auto& [name, setup] : rows) {
        SCOPED_TRACE(name);
        auto client = std::make_unique<RecordingBrightnessClient>();
        setup(*client);
        EXPECT_EQ(HardwareDriver::create(std::move(client)), nullptr);
    }
    EXPECT_EQ(HardwareDriver::create(nullptr), nullptr);

    auto client = std::make_unique<RecordingBrightnessClient>();
    // An integer mode of 0 is numeric too. The driver is made but reports itself disabled with
    // level 0.
    client->properties.emplace(std::string(key::backlightMode), std::int64_t(0));
    auto off = HardwareDriver::create(std::move(client));
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->isHardware());
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(off->level(), 0.0);
}

TEST(HardwareDriver, ReadsFallBackWhenTheClientAnswersNothing) {
    auto [driver, client] = make();
    auto& properties = client->properties;
    // The level reads "Factor" from the level dictionary. Without that key it answers 1.0.
    properties[std::string(key::levelState)] = BrightnessDictionary{{"Factor", 0.25}};
    EXPECT_EQ(driver->level(), 0.25);
    properties[std::string(key::levelState)] = BrightnessDictionary{{"Other", 0.25}};
    EXPECT_EQ(driver->level(), 1.0);

    properties[std::string(key::backlightMode)] = 0.4;  // whole part 0: off
    EXPECT_FALSE(driver->isEnabled());
    EXPECT_EQ(driver->level(), 0.0);

    properties.clear();  // the mode reads nothing after creation: enabled
    EXPECT_TRUE(driver->isEnabled());
    EXPECT_EQ(driver->level(), 1.0);
}

}  // namespace
}  // namespace lumelo

namespace lumelo {
namespace {

TEST(SwitchingDriver, CarriesTheSwitchAndHandsBackWhatItLeaves) {
    double nowS = 0;
    // The clock is never advanced: only the switching is under test.
    SwitchingDriver driver([&] { return nowS; });
    EXPECT_FALSE(driver.isHardware());
    EXPECT_TRUE(driver.isEnabled());

    auto first = make();
    auto* firstClient = first.client;
    // The new client reads off, yet the switch writes mode 2.0 because SwitchingDriver was
    // enabled, so the carried state wins over the client's own.
    firstClient->properties[std::string(key::backlightMode)] = 0.0;
    driver.switchTo(std::move(first.driver), SwitchingDriver::Leaving::handBack);
    EXPECT_TRUE(driver.isHardware());
    EXPECT_EQ(firstClient->writes, Writes{"LEBacklightMode = 2.0"});  // it was on

    Writes leftBehind;  // the client goes with its driver
    // switchTo(nullptr) destroys the first driver and its client, so the writes are caught through
    // onWrite instead of read from the client. With handBack, the last of those writes is duration
    // 0.0.
    firstClient->onWrite = [&](const std::string& write) { leftBehind.push_back(write); };
    driver.switchTo(nullptr, SwitchingDriver::Leaving::handBack);
    EXPECT_FALSE(driver.isHardware());
    EXPECT_TRUE(driver.isEnabled());
    ASSERT_FALSE(leftBehind.empty());
    EXPECT_EQ(leftBehind.back(), "LEPWMFactorFadeDuration = 0.0");

    // Disabling with no hardware is remembered and then written as mode 0.0 into the next driver.
    driver.setEnabled(false);
    auto second = make();
    auto* secondClient = second.client;
    driver.switchTo(std::move(second.driver), SwitchingDriver::Leaving::handBack);
    EXPECT_EQ(secondClient->writes, Writes{"LEBacklightMode = 0.0"});  // it was off
    leftBehind.clear();
    secondClient->onWrite = [&](const std::string& write) { leftBehind.push_back(write); };
    // abandon drops the driver without a single write, and the disabled state stays.
    driver.switchTo(nullptr, SwitchingDriver::Leaving::abandon);
    EXPECT_TRUE(leftBehind.empty());
    EXPECT_FALSE(driver.isEnabled());
}

}  // namespace
}  // namespace lumelo
