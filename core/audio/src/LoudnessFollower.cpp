/*
 * Turns per-hop power into a 0 to 1 loudness. The power is smoothed in decibels, rising quickly
 * and falling slowly, and then placed in an 18 dB window below a peak that sinks 1 dB per second:
 * a level at the peak reads 1, and a level 9 dB below it reads 0.5.
 */
#include "lumelo/audio/LoudnessFollower.h"

#include <algorithm>
#include <cmath>

namespace lumelo {

namespace {
constexpr double attackS = 0.08;
constexpr double releaseS = 0.6;
constexpr double rangeDb = 18;
constexpr double peakFallDbPerS = 1;
}  // namespace

void LoudnessFollower::add(double power) {
    const double db = 10 * std::log10(power + 1e-12);
    const double tau = smoothedDb_ < db ? attackS : releaseS;
    smoothedDb_ += (db - smoothedDb_) * (1 - std::exp(-hopS_ / tau));

    const double fallen = peakDb_ - peakFallDbPerS * hopS_;
    peakDb_ = smoothedDb_ <= fallen ? fallen : smoothedDb_;

    // Near-silent input reads zero at once instead of waiting for the smoothed level to fall.
    if (power < 1e-9) {
        level_ = 0;
    } else {
        level_ = std::clamp((smoothedDb_ - (peakDb_ - rangeDb)) / rangeDb, 0.0, 1.0);
    }
}

}  // namespace lumelo
