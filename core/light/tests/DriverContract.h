#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/Clock.h"

namespace lumelo::testing {

// What every LogoDriver promises the engine and its runner, checked on a fake
// clock (the tests are in DriverContract.cpp). A driver joins by instantiating
// the suite with a factory:
//   INSTANTIATE_TEST_SUITE_P(Mine, DriverContract, ::testing::Values(DriverFactory{...}));
struct DriverFactory {
    std::string name;
    std::function<std::unique_ptr<LogoDriver>(Clock)> make;
};

inline std::string PrintToString(const DriverFactory& factory) {
    return factory.name;
}

class DriverContract : public ::testing::TestWithParam<DriverFactory> {
  protected:
    void SetUp() override {
        driver = GetParam().make([this] { return nowS; });
        // Start from a known, settled level: fully lit.
        driver->fade(true, 0.001);
        nowS += 0.1;
    }

    double nowS = 100;
    std::unique_ptr<LogoDriver> driver;
};

}  // namespace lumelo::testing
