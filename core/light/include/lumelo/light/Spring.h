#pragma once

namespace lumelo::spring {

// The easing constant of the critically damped spring.
inline constexpr double k = 6.51;

// The normalised spring response at normalised time t: 0 for t <= 0, exactly 1
// for t >= 1, else 1 - (1 + k t) e^(-k t).
double progress(double t);

// The normalised time at which the response reaches p (0 for p <= 0, 1 for
// p >= 1), found by 40 bisection steps.
double timeForProgress(double p);

}  // namespace lumelo::spring
