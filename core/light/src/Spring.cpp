/*
 * Gives a spring-shaped progress curve that rises from 0 to 1 as t goes from 0 to 1, snapped to
 * exactly 1 from t = 1 on, and finds its inverse by bisection.
 */
#include "lumelo/light/Spring.h"

#include <cmath>

namespace lumelo::spring {

double progress(double t) {
    if (t <= 0) {
        return 0;
    }
    if (t >= 1) {
        return 1;
    }
    return 1 - (1 + k * t) * std::exp(-k * t);
}

double timeForProgress(double p) {
    if (p <= 0) {
        return 0;
    }
    if (p >= 1) {
        return 1;
    }
    double lo = 0;
    double hi = 1;
    // Forty halvings shrink the [0, 1] interval to under 1e-12.
    for (int i = 0; i < 40; ++i) {
        const double mid = (lo + hi) / 2;
        if (progress(mid) < p) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

}  // namespace lumelo::spring
