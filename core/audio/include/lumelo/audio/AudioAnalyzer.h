#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "lumelo/audio/BeatTracker.h"
#include "lumelo/audio/Biquad.h"
#include "lumelo/audio/LoudnessFollower.h"
#include "lumelo/audio/OnsetDetector.h"
#include "lumelo/audio/PowerEnvelope.h"

namespace lumelo {

// Turns a mono sample stream into beats and a loudness level for the music
// effect. Every sample runs through two 150 Hz low-pass sections (the bass), a
// 250 Hz band-pass section (the low-mids) and three power envelopes; once per
// hop (about 10 ms of audio) the loudness follower, the onset detector and the
// beat tracker (fed by the detector's flux, its kicks as accents) advance one
// step.
//
// Plain value, no threads or clocks: its time is the count of samples consumed
// divided by the rate. Not thread-safe; one owner feeds it.
class AudioAnalyzer {
  public:
    using Beat = lumelo::Beat;

    // sampleRateHz must be positive, finite and at most 1e9; otherwise throws
    // std::invalid_argument.
    explicit AudioAnalyzer(double sampleRateHz);

    // Consumes samples of any length (none included) and returns the beats
    // found while doing so, in time order (as a rule none or one). The returned
    // view stays valid until the next call. A non-finite sample counts as
    // silence. Allocates only when a call is longer than every earlier one.
    std::span<const Beat> process(std::span<const float> samples);
    // The beats the tracker announced during the last call of process, in
    // time order. Valid until the next call.
    std::span<const PredictedBeat> predictedBeats() const { return predicted_; }

    // Samples per second.
    double sampleRateHz() const { return sampleRateHz_; }
    // Samples per hop: max(64, trunc(0.01 x sampleRateHz)).
    std::int64_t hopSamples() const { return hopSamples_; }
    // Hop duration in seconds.
    double hopS() const { return static_cast<double>(hopSamples_) / sampleRateHz_; }
    // Samples consumed.
    std::int64_t sampleCount() const { return sampleCount_; }
    // Seconds of audio consumed.
    double timeS() const { return static_cast<double>(sampleCount_) / sampleRateHz_; }
    // The loudness level, 0...1.
    double loudness() const { return follower_.level(); }
    // Time in seconds of the last hop whose full-band power exceeded 1e-9; -infinity
    // before any.
    double lastSoundS() const { return lastSoundS_; }
    // Whether sound was seen within the last second of audio.
    bool isHearingSound() const { return timeS() - lastSoundS_ < 1.0; }

    const OnsetDetector& onsets() const { return onsets_; }
    const BeatTracker& tracker() const { return tracker_; }

  private:
    // Runs samples that all fall before the next hop boundary through the
    // sections and envelopes.
    void filter(std::span<const float> samples);
    // At a hop boundary: hearing, loudness and the onset detector advance.
    void endHop();
    // Once per hop: keeps long silence out of subnormal arithmetic.
    void flushTinyState();

    double sampleRateHz_;
    std::int64_t hopSamples_;
    Biquad bass1_;
    Biquad bass2_;
    Biquad lowMid_;
    PowerEnvelope bassPower_;
    PowerEnvelope lowMidPower_;
    PowerEnvelope fullPower_;
    OnsetDetector onsets_;
    LoudnessFollower follower_;
    BeatTracker tracker_;
    std::int64_t sampleCount_ = 0;
    std::int64_t samplesUntilHop_;
    double lastSoundS_ = -std::numeric_limits<double>::infinity();
    std::vector<Beat> beats_;
    std::vector<PredictedBeat> predicted_;
    std::size_t longestCall_ = 0;
};

}  // namespace lumelo
