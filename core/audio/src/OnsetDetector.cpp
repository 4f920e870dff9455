#include "lumelo/audio/OnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace lumelo {

namespace {

constexpr double floorDb = 20;         // levels further below the band peak do not count
constexpr double peakFallDbPerS = 6;   // how fast the band peaks decay
constexpr double lowMidWeight = 0.5;   // share of the low-mid rise in the flux
constexpr double madToSigma = 1.4826;  // median absolute deviation to standard deviation
constexpr double silencePower = 1e-9;

double levelDb(double power) {
    return 10 * std::log10(power + 1e-12);
}

double decayedPeak(double peak, double level, double fall) {
    return peak - fall >= level ? peak - fall : level;
}

double floored(double level, double peak) {
    return level > peak - floorDb ? level : peak - floorDb;
}

// The element at index count / 2 of the sorted values (the upper middle for an
// even count); reorders `values`.
double median(std::span<double> values) {
    if (values.empty()) {
        return 0;
    }
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

OnsetDetector::OnsetDetector(double hopDurationS)
    : historyCount_(static_cast<std::size_t>(std::max(8L, std::lround(1.0 / hopDurationS)))),
      hop_(hopDurationS),
      history_(historyCount_),
      scratch_(historyCount_) {}

double OnsetDetector::threshold() {
    std::span<double> values(scratch_.data(), historySize_);
    std::copy_n(history_.begin(), historySize_, values.begin());
    const double m = median(values);
    for (std::size_t i = 0; i < historySize_; ++i) {
        values[i] = std::abs(history_[i] - m);
    }
    const double d = median(values);
    return m + std::max(minimumRise, madToSigma * d * sensitivity);
}

std::optional<Beat> OnsetDetector::process(double bassPower, double lowMidPower, double timeS) {
    const Bands level{levelDb(bassPower), levelDb(lowMidPower)};
    const double fall = peakFallDbPerS * hop_;
    peaks_.bass = decayedPeak(peaks_.bass, level.bass, fall);
    peaks_.lowMid = decayedPeak(peaks_.lowMid, level.lowMid, fall);
    const Bands flooredLevel{floored(level.bass, peaks_.bass),
                             floored(level.lowMid, peaks_.lowMid)};

    double flux = 0;
    if (previous_ && std::max(bassPower, lowMidPower) > silencePower) {
        flux = std::max(0.0, flooredLevel.bass - previous_->bass) +
               lowMidWeight * std::max(0.0, flooredLevel.lowMid - previous_->lowMid);
    }
    previous_ = flooredLevel;

    std::optional<Beat> beat;
    if (candidate_) {
        const Candidate& c = *candidate_;
        if (c.flux > c.threshold && beforeCandidate_ <= c.flux && flux < c.flux &&
            c.time - lastBeat_ >= minimumGap) {
            lastBeat_ = c.time;
            const double r = (flooredLevel.bass - (peaks_.bass - floorDb)) / floorDb;
            beat = Beat{c.time, 0.45 + 0.55 * std::clamp(r, 0.0, 1.0)};
        }
    }
    beforeCandidate_ = candidate_ ? candidate_->flux : 0;

    if (historySize_ >= historyCount_ / 2) {
        candidate_ = Candidate{flux, timeS, threshold()};
    } else {
        candidate_.reset();
    }

    history_[oldest_] = flux;
    oldest_ = (oldest_ + 1) % historyCount_;
    historySize_ = std::min(historySize_ + 1, historyCount_);
    return beat;
}

}  // namespace lumelo
