#include "lumelo/light/SimulatedDriver.h"

#include <algorithm>

#include "lumelo/light/Spring.h"

namespace lumelo {

namespace {
// A hold is a fade so long that the light does not visibly move.
constexpr double holdSwingS = 1e9;
}  // namespace

SimulatedDriver::SimulatedDriver(Clock clock) : clock_(std::move(clock)), fadeStart_(clock_()) {}

double SimulatedDriver::level() const {
    const double t = (clock_() - fadeStart_) / fadeDuration_;
    const double heading = headingLit_ ? 1.0 : 0.0;
    return fadeFrom_ + (heading - fadeFrom_) * spring::progress(t);
}

void SimulatedDriver::hold() {
    fadeFrom_ = level();
    fadeStart_ = clock_() + fadeStartLatencyS;
    fadeDuration_ = holdSwingS;
    headingLit_ = !headingLit_;
}

void SimulatedDriver::fade(bool towardLit, double durationS) {
    // Like the hardware, only a change of heading starts a new curve: flip
    // first when asked to keep going the same way.
    if (towardLit == headingLit_) {
        hold();
    }
    fadeFrom_ = level();
    fadeStart_ = clock_() + fadeStartLatencyS;
    fadeDuration_ = std::max(durationS, 0.001);
    headingLit_ = towardLit;
}

void SimulatedDriver::restoreSystemBehavior() {
    fade(true, 0.4);
}

}  // namespace lumelo
