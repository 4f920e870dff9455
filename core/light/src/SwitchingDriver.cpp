/*
 * Holds the active LogoDriver, starting with a simulated one, and swaps it in switchTo while
 * carrying the on/off state over to the new driver.
 */
#include "lumelo/light/SwitchingDriver.h"

#include "lumelo/light/SimulatedDriver.h"

namespace lumelo {

SwitchingDriver::SwitchingDriver(Clock clock)
    : clock_(std::move(clock)), current_(std::make_unique<SimulatedDriver>(clock_)) {}

void SwitchingDriver::switchTo(std::unique_ptr<LogoDriver> next, Leaving leaving) {
    if (!next) {
        next = std::make_unique<SimulatedDriver>(clock_);
    }
    const bool on = current_->isEnabled();
    // A null next becomes a simulated driver, and only an enabled driver that is being handed back
    // restores system behaviour.
    if (leaving == Leaving::handBack && on) {
        current_->restoreSystemBehavior();
    }
    if (next->isEnabled() != on) {
        next->setEnabled(on);
    }
    current_ = std::move(next);
}

}  // namespace lumelo
