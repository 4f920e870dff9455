#include "lumelo/light/Glide.h"

#include <algorithm>
#include <cmath>

#include "lumelo/light/Spring.h"

namespace lumelo {

namespace {
// Closer than this counts as already there.
constexpr double arrivedWithin = 0.004;
// A sub-step with less time than this left just holds.
constexpr double shortestFadeS = 0.02;
// How often the last sub-step looks whether the light has arrived.
constexpr double pollS = 0.01;

int subStepCount(double durationS) {
    if (durationS >= 0.35) {
        return 4;
    }
    if (durationS >= 0.16) {
        return 2;
    }
    return 1;
}
}  // namespace

Task glide(CancellableTask& task, LogoDriver& driver, const Clock& clock, double target,
           double durationS, GlideWatch watch) {
    const double from = driver.level();
    if (std::abs(target - from) <= arrivedWithin) {
        driver.hold();
        co_return;
    }
    // The hardware reaches an end of the range by itself, exactly on time.
    if (target >= 0.999 || target <= 0.001) {
        driver.fade(target > from, durationS);
        if (durationS > 0) {
            co_await task.sleep(durationS);
        }
        co_return;
    }

    const bool rising = target > from;
    const double heading = rising ? 1.0 : 0.0;
    const int steps = subStepCount(durationS);
    const double startS = clock();
    auto watchFires = [&] { return watch && watch(); };
    auto reached = [&](double level) { return rising ? level >= target : level <= target; };

    for (int i = 1; i <= steps; ++i) {
        if (task.isCancelled() || watchFires()) {
            break;
        }
        const double f = static_cast<double>(i) / steps;
        const double subTarget = from + (1 - (1 - f) * (1 - f)) * (target - from);
        const double deadlineS = startS + f * durationS;

        const double level = driver.level();
        const double remaining = subTarget - level;
        const double timeLeftS = deadlineS - clock();
        const bool passed = remaining == 0 || (remaining > 0) != rising;
        if (passed || timeLeftS < shortestFadeS) {
            driver.hold();
        } else {
            // A full swing of T'/M from `level` toward the end passes through
            // the sub-target T' seconds after the fade starts.
            const double m =
                std::max(spring::timeForProgress(std::abs(remaining / (heading - level))), 0.001);
            const double fadeTimeS = std::max(timeLeftS - fadeStartLatencyS, shortestFadeS);
            driver.fade(rising, fadeTimeS / m);
        }

        // Look at the light every 10 ms in the last sub-step, to freeze it
        // on arrival; in the others only once the deadline has passed. A
        // change that fires the watch ends the wait at once.
        const bool last = i == steps;
        bool leave = false;
        double lookS = clock();
        while (clock() < deadlineS && !task.isCancelled()) {
            if (watchFires() || (last && reached(driver.level()))) {
                leave = true;
                break;
            }
            lookS += pollS;
            while (!last && lookS < deadlineS) {
                lookS += pollS;
            }
            while (clock() < lookS && !task.isCancelled()) {
                if (!watch) {
                    co_await task.sleep(lookS - clock());
                    continue;
                }
                co_await task.untilChange(lookS - clock());
                if (watchFires()) {
                    leave = true;
                    break;
                }
            }
            if (leave) {
                break;
            }
        }
        if (leave) {
            break;
        }
    }
    driver.hold();
}

}  // namespace lumelo
