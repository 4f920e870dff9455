/*
 * Finds kick-like onsets in per-hop bass and low-mid power and derives an onset strength for the
 * beat tracker. Each hop turns both powers into dB, holds them against band peaks that fall 6 dB
 * per second, floors them 20 dB below those peaks, and sums their rises since the previous hop
 * into a flux. A hop's flux becomes a candidate that is judged on the next call, so a beat is
 * reported one hop late but carries the candidate's time. process must therefore be called once
 * per hop, in time order.
 */
#include "lumelo/audio/OnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace lumelo {

namespace {

constexpr double floorDb = 20;         // levels further below the band peak do not count
constexpr double peakFallDbPerS = 6;   // how fast the band peaks decay
constexpr double lowMidWeight = 0.5;   // share of the low-mid rise in the flux
constexpr double trackerLowMidWeight = 1.5;  // ... in the beat tracker's onset strength
constexpr double madToSigma = 1.4826;  // median absolute deviation to standard deviation
constexpr double silencePower = 1e-9;

double levelDb(double power) {
    // The 1e-12 keeps the logarithm finite at zero power, where it gives -120 dB.
    return 10 * std::log10(power + 1e-12);
}

double decayedPeak(double peakDb, double levelDb, double fallDb) {
    // The peak either sinks by fallDb or jumps up to a louder level. For example, a peak of -10 dB
    // with a fall of 0.06 dB and a level of -20 dB becomes -10.06 dB.
    return peakDb - fallDb >= levelDb ? peakDb - fallDb : levelDb;
}

double floored(double levelDb, double peakDb) {
    // A band that fades stops at 20 dB below its peak, so the fade adds no large rise when the
    // band comes back.
    return levelDb > peakDb - floorDb ? levelDb : peakDb - floorDb;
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

// The history holds about one second of hops and never fewer than 8. A 0.01 s hop gives 100, and a
// 0.016 s hop gives lround(62.5) = 63.
OnsetDetector::OnsetDetector(double hopDurationS)
    : historyCount_(static_cast<std::size_t>(std::max(8L, std::lround(1.0 / hopDurationS)))),
      hopS_(hopDurationS),
      history_(historyCount_),
      scratch_(historyCount_) {}

// The threshold is the median plus the scaled median absolute deviation, never less than
// minimumRiseDb above the median. Both medians work on scratch_, which leaves the ring buffer's
// order intact and needs no allocation per hop.
double OnsetDetector::threshold() {
    std::span<double> values(scratch_.data(), historySize_);
    std::copy_n(history_.begin(), historySize_, values.begin());
    const double m = median(values);
    for (std::size_t i = 0; i < historySize_; ++i) {
        values[i] = std::abs(history_[i] - m);
    }
    const double d = median(values);
    return m + std::max(minimumRiseDb, madToSigma * d * sensitivity);
}

std::optional<Beat> OnsetDetector::process(double bassPower, double lowMidPower, double timeS) {
    const Bands levelsDb{levelDb(bassPower), levelDb(lowMidPower)};
    const double fallDb = peakFallDbPerS * hopS_;
    peaksDb_.bass = decayedPeak(peaksDb_.bass, levelsDb.bass, fallDb);
    peaksDb_.lowMid = decayedPeak(peaksDb_.lowMid, levelsDb.lowMid, fallDb);
    const Bands flooredDb{floored(levelsDb.bass, peaksDb_.bass),
                          floored(levelsDb.lowMid, peaksDb_.lowMid)};

    double flux = 0;
    onsetStrength_ = 0;
    // The first hop has nothing to rise from, and silent hops give no flux, so both produce
    // neither flux nor strength.
    if (previousDb_ && std::max(bassPower, lowMidPower) > silencePower) {
        const double bassRise = std::max(0.0, flooredDb.bass - previousDb_->bass);
        const double lowMidRise = std::max(0.0, flooredDb.lowMid - previousDb_->lowMid);
        flux = bassRise + lowMidWeight * lowMidRise;
        if (flux > 0) {
            // Each rise is weighted by the band's linear share of its peak. A band at its peak
            // counts in full, and one 10 dB below its peak counts a tenth.
            onsetStrength_ =
                bassRise * std::pow(10.0, (flooredDb.bass - peaksDb_.bass) / 10) +
                trackerLowMidWeight * lowMidRise * std::pow(10.0, (flooredDb.lowMid - peaksDb_.lowMid) / 10);
        }
    }
    previousDb_ = flooredDb;
    flux_ = flux;

    std::optional<Beat> beat;
    if (candidate_) {
        const Candidate& c = *candidate_;
        // The candidate must beat its threshold and be a local maximum: at least the flux before
        // it and more than the flux of this hop.
        if (c.flux > c.threshold && beforeCandidate_ <= c.flux && flux < c.flux &&
            c.timeS - lastBeatS_ >= minimumGapS) {
            lastBeatS_ = c.timeS;
            // r is 0 at the 20 dB floor and 1 at the peak, and it maps to a strength from 0.45 to
            // 1. It is taken from this hop's bass level, not the candidate's.
            const double r = (flooredDb.bass - (peaksDb_.bass - floorDb)) / floorDb;
            beat = Beat{c.timeS, 0.45 + 0.55 * std::clamp(r, 0.0, 1.0)};
        }
    }
    beforeCandidate_ = candidate_ ? candidate_->flux : 0;

    // There are no candidates, and so no beats, until half the history is filled and the median
    // has enough values.
    if (historySize_ >= historyCount_ / 2) {
        candidate_ = Candidate{flux, timeS, threshold()};
    } else {
        candidate_.reset();
    }

    // history_ is a ring buffer, and oldest_ points at the slot that is overwritten next.
    history_[oldest_] = flux;
    oldest_ = (oldest_ + 1) % historyCount_;
    historySize_ = std::min(historySize_ + 1, historyCount_);
    return beat;
}

}  // namespace lumelo
