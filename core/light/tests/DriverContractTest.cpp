/*
 * Runs the shared contract tests against both the simulated and the switching driver, then checks
 * the simulated driver alone: it starts fully lit and enabled and stays there, and a one-second
 * fade down passes a known level a quarter of the way in.
 */
#include "DriverContract.h"

#include "lumelo/light/SimulatedDriver.h"
#include "lumelo/light/SwitchingDriver.h"

namespace lumelo::testing {
namespace {

// The last argument names each instance after its factory.
INSTANTIATE_TEST_SUITE_P(
    Simulated, DriverContract,
    ::testing::Values(
        DriverFactory{"Simulated",
                      [](Clock clock) { return std::make_unique<SimulatedDriver>(clock); }},
        DriverFactory{"Switching",
                      [](Clock clock) { return std::make_unique<SwitchingDriver>(clock); }}),
    [](const auto& tested) { return tested.param.name; });

TEST(SimulatedDriver, StartsLitAndEnabled) {
    double nowS = 5;
    SimulatedDriver driver([&] { return nowS; });
    EXPECT_EQ(driver.level(), 1.0);
    EXPECT_TRUE(driver.isEnabled());
    EXPECT_FALSE(driver.isHardware());
    nowS = 50;
    EXPECT_EQ(driver.level(), 1.0);
}

TEST(SimulatedDriver, QuarterWayDownAFade) {
    double nowS = 0;
    SimulatedDriver driver([&] { return nowS; });
    driver.fade(false, 1);
    // 0.268 s is the 0.018 s latency plus a quarter of the one-second fade, and 1.018 s is its
    // end.
    nowS = 0.268;
    EXPECT_NEAR(driver.level(), 0.516, 0.001);
    nowS = 1.018;
    EXPECT_EQ(driver.level(), 0.0);
}

}  // namespace
}  // namespace lumelo::testing
