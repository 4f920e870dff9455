/*
 * Feeds mono samples through per-sample filters and power envelopes, and at every hop boundary
 * advances the loudness follower, the onset detector and the beat tracker. process splits each
 * call at hop boundaries so that endHop sees exactly one hop's worth of state, and collects the
 * beats and predicted beats of the call into vectors reused across calls.
 */
#include "lumelo/audio/AudioAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace lumelo {

namespace {

constexpr double bassCutoffHz = 150;
constexpr double lowMidCenterHz = 250;
constexpr double lowMidQ = 0.9;
constexpr double silencePower = 1e-9;
constexpr double maximumRateHz = 1e9;

double checkedRate(double sampleRateHz) {
    // Written as a negated conjunction so that NaN, which fails every comparison, is rejected too.
    if (!(std::isfinite(sampleRateHz) && sampleRateHz > 0 && sampleRateHz <= maximumRateHz)) {
        throw std::invalid_argument("sample rate must be positive, finite and at most 1 GHz");
    }
    return sampleRateHz;
}

std::int64_t hopSamplesFor(double sampleRateHz) {
    // Example: 48000 Hz gives 480 samples, 44100 Hz gives 441, and 4000 Hz gives 40, raised to 64.
    return std::max<std::int64_t>(64, static_cast<std::int64_t>(0.01 * sampleRateHz));
}

}  // namespace

// Members initialise in declaration order, so the checked rate and hopSamples_ are set before
// hopS() is used; bass2_ copies bass1_ so the two identical sections form a cascade.
AudioAnalyzer::AudioAnalyzer(double sampleRateHz)
    : sampleRateHz_(checkedRate(sampleRateHz)),
      hopSamples_(hopSamplesFor(sampleRateHz_)),
      bass1_(Biquad::lowPass(bassCutoffHz, sampleRateHz_, 1 / std::numbers::sqrt2)),
      bass2_(bass1_),
      lowMid_(Biquad::bandPass(lowMidCenterHz, sampleRateHz_, lowMidQ)),
      bassPower_(0.015, sampleRateHz_),
      lowMidPower_(0.01, sampleRateHz_),
      fullPower_(0.03, sampleRateHz_),
      onsets_(hopS()),
      follower_(hopS()),
      tracker_(hopS()),
      samplesUntilHop_(hopSamples_) {}

std::span<const AudioAnalyzer::Beat> AudioAnalyzer::process(std::span<const float> samples) {
    if (samples.size() > longestCall_) {
        // At most one beat per hop boundary, and a call crosses at most this many.
        beats_.reserve(samples.size() / static_cast<std::size_t>(hopSamples_) + 1);
        predicted_.reserve(samples.size() / static_cast<std::size_t>(hopSamples_) + 1);
        longestCall_ = samples.size();
    }
    beats_.clear();
    predicted_.clear();

    while (!samples.empty()) {
        // Example: with 100 samples until the hop, a 480-sample hop and 1000 samples in, runs are
        // 100, 480 and 420, ending two hops and leaving 60 until the next.
        const auto run = std::min(samples.size(), static_cast<std::size_t>(samplesUntilHop_));
        filter(samples.first(run));
        samples = samples.subspan(run);
        sampleCount_ += static_cast<std::int64_t>(run);
        samplesUntilHop_ -= static_cast<std::int64_t>(run);
        // sampleCount_ is already advanced, so endHop stamps the hop with the time of its last
        // sample.
        if (samplesUntilHop_ == 0) {
            samplesUntilHop_ = hopSamples_;
            endHop();
        }
    }
    return beats_;
}

void AudioAnalyzer::filter(std::span<const float> samples) {
    // Local copies of the per-sample state stay in registers for the run.
    Biquad bass1 = bass1_, bass2 = bass2_, lowMid = lowMid_;
    PowerEnvelope bassPower = bassPower_, lowMidPower = lowMidPower_, fullPower = fullPower_;
    for (const float sample : samples) {
        // One bad sample must not poison the filters for the rest of the run.
        const double x = std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
        const double b = bass2.process(bass1.process(x));
        bassPower.update(b * b);
        const double m = lowMid.process(x);
        lowMidPower.update(m * m);
        fullPower.update(x * x);
    }
    // Writing the local copies back keeps the filter and envelope state continuous across runs and
    // calls.
    bass1_ = bass1;
    bass2_ = bass2;
    lowMid_ = lowMid;
    bassPower_ = bassPower;
    lowMidPower_ = lowMidPower;
    fullPower_ = fullPower;
}

void AudioAnalyzer::endHop() {
    const double nowS = timeS();
    if (fullPower_.value() > silencePower) {
        lastSoundS_ = nowS;
    }
    follower_.add(fullPower_.value());
    const auto beat = onsets_.process(bassPower_.value(), lowMidPower_.value(), nowS);
    if (beat) {
        beats_.push_back(*beat);
    }
    // The tracker gets this hop's onset strength and the detector's confirmed kick, which is
    // stamped with the previous hop's time.
    if (auto predicted = tracker_.process(onsets_.onsetStrength(), nowS, beat)) {
        predicted_.push_back(*predicted);
    }
    flushTinyState();
}

void AudioAnalyzer::flushTinyState() {
    bass1_.flushTinyState();
    bass2_.flushTinyState();
    lowMid_.flushTinyState();
    bassPower_.flushTinyValue();
    lowMidPower_.flushTinyValue();
    fullPower_.flushTinyValue();
}

}  // namespace lumelo
