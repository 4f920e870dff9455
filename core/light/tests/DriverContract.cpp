// The promises of every LogoDriver (see DriverContract.h). A test binary
// that compiles this file runs them for each driver it instantiates.
#include "DriverContract.h"

#include "lumelo/light/Spring.h"

namespace lumelo::testing {
namespace {

// The delay between a command and the light answering it; every sample time is offset by it.
constexpr double latencyS = 0.018;

TEST_P(DriverContract, FadeFollowsTheSpringAfterTheLatencyAndEndsOnTime) {
    ASSERT_EQ(driver->level(), 1.0);
    const double startS = nowS;
    driver->fade(false, 1.0);
    // One millisecond short of the latency, the light has not yet moved.
    nowS = startS + latencyS - 0.001;
    EXPECT_EQ(driver->level(), 1.0);
    for (double f : {0.1, 0.25, 0.5, 0.9}) {
        nowS = startS + latencyS + f;
        EXPECT_NEAR(driver->level(), 1 - spring::progress(f), 1e-6) << f;
    }
    // From latency plus duration on, the level is exactly 0, not merely near it.
    nowS = startS + latencyS + 1.0;
    EXPECT_EQ(driver->level(), 0.0);
    nowS += 5;
    EXPECT_EQ(driver->level(), 0.0);
}

TEST_P(DriverContract, ZeroDurationFadeIsTheShortestSwing) {
    const double startS = nowS;
    driver->fade(false, 0);
    // 0.019 s is one millisecond past the latency, so a zero duration must already have reached
    // the end.
    nowS = startS + 0.019;
    EXPECT_EQ(driver->level(), 0.0);
}

TEST_P(DriverContract, NewFadeRestartsFromTheLevelReached) {
    // SetUp left the light at 1.0; a 1 ms fade gets it fully dark well within 0.1 s.
    driver->fade(false, 0.001);
    nowS += 0.1;
    ASSERT_EQ(driver->level(), 0.0);

    driver->fade(true, 0.5);
    nowS += 0.1;
    const double reached = driver->level();
    ASSERT_GT(reached, 0.0);
    const double secondS = nowS;
    driver->fade(true, 0.5);  // same heading: a fresh curve, not the old one
    nowS = secondS + latencyS + 0.25;
    // The curve restarts from the reached level and covers the rest of the way to 1. With reached
    // 0.4, halfway through it is 0.4 + 0.6 × progress(0.5).
    EXPECT_NEAR(driver->level(), reached + (1 - reached) * spring::progress(0.5), 1e-6);
    // Without the latency offset the fade is still unfinished.
    nowS = secondS + 0.5;
    EXPECT_LT(driver->level(), 1.0);
    nowS = secondS + latencyS + 0.5;
    EXPECT_EQ(driver->level(), 1.0);
}

TEST_P(DriverContract, HoldFreezesTheLevel) {
    driver->fade(false, 1.0);
    nowS += 0.3;
    driver->hold();
    // The hold also lands only after the latency.
    nowS += latencyS;
    const double held = driver->level();
    EXPECT_GT(held, 0.0);
    EXPECT_LT(held, 1.0);
    nowS += 10;
    EXPECT_NEAR(driver->level(), held, 1e-9);
    // Over an hour the tolerance is loosened to 1e-6.
    nowS += 3600;
    EXPECT_NEAR(driver->level(), held, 1e-6);
}

TEST_P(DriverContract, BacklightSwitchLeavesTheLevelAloneAndRestoreLightsUp) {
    driver->fade(false, 0.001);
    nowS += 0.1;
    driver->setEnabled(false);
    EXPECT_FALSE(driver->isEnabled());
    EXPECT_EQ(driver->level(), 0.0);
    const double restoreS = nowS;
    driver->restoreSystemBehavior();
    // Restoring brings the light back to 1.0 within 0.4 s of the latency but leaves the backlight
    // switched off.
    nowS = restoreS + latencyS + 0.4;
    EXPECT_EQ(driver->level(), 1.0);
    EXPECT_FALSE(driver->isEnabled());
    driver->setEnabled(true);
    EXPECT_TRUE(driver->isEnabled());
    EXPECT_EQ(driver->level(), 1.0);
}

}  // namespace
}  // namespace lumelo::testing
