#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "lumelo/audio/AudioAnalyzer.h"

namespace lumelo::music {

// One buffer of a capture delivery: 32-bit float samples, `channels` of them
// interleaved per frame. Several buffers of one delivery are played side by
// side (non-interleaved layouts deliver one buffer per channel).
struct InputBuffer {
    const float* data = nullptr;
    std::uint32_t channels = 0;
    std::uint32_t byteSize = 0;
};

// What a tap does with each delivery of captured audio, on the tap's audio
// thread: averages every channel of every buffer into one mono signal, runs
// the analyzer over it and hands beats and loudness to the sinks with the
// delay that makes them show when their sound leaves the speakers, and tells
// when sound starts and stops being heard.
//
// While the analyzer's beat tracker follows a pulse, the beats sent are its
// predictions, each sent ahead so that the light lands on the beat; without
// one, they are the onset detector's kicks, as soon as they are found. A kick
// right after a predicted beat (the moment the tracker lets go) is not sent
// again.
//
// Everything except `setOutputDelay` and `outputDelay` belongs to the audio
// thread (or to whoever owns the tap before its capture starts).
class TapProcessor {
  public:
    using BeatSink = std::function<void(double strength, double delayS)>;
    using LoudnessSink = std::function<void(double level, double delayS)>;
    using HearingSink = std::function<void(bool hearing)>;

    // Kicks (without a tracked pulse) are sent this long before their sound
    // leaves the speakers: the light's rise needs it to peak with the sound.
    static constexpr double beatLeadS = 0.06;
    // Predicted beats are sent this long before their sound leaves the
    // speakers, so that the midpoint of the light's rise lands on the beat as
    // it is heard or a little before: the light starts moving 18 ms after the
    // command and the music effect rises over 50 ms (18 + 25 = 43 ms), with a
    // few milliseconds to spare for the main thread's wake-up.
    static constexpr double predictedBeatLeadS = 0.05;
    // A kick closer than this to the last predicted beat is that beat.
    static constexpr double minimumKickGapS = 0.2;
    // Loudness goes out at most once per this much audio, and only when it
    // differs from the level last sent.
    static constexpr double loudnessPeriodS = 0.05;
    // Rate used when the capture format reports none.
    static constexpr double fallbackRateHz = 48000;

    TapProcessor(BeatSink onBeat, LoudnessSink onLoudness, HearingSink onHearing = {});

    // Creates a fresh analyzer at `sampleRateHz` (fallbackRateHz when it is not
    // greater than 0), replacing any earlier one.
    void reset(double sampleRateHz);

    // Seconds from capture to the speakers; may change while audio flows.
    void setOutputDelay(double delayS) { outputDelayS_.store(delayS); }
    double outputDelay() const { return outputDelayS_.load(); }

    // Handles one delivery. Ignored entirely without an analyzer, when the
    // first buffer has no data, or when it holds fewer samples than channels.
    // Allocates only when the frame count changes.
    void deliver(std::span<const InputBuffer> buffers);

    // The capture pauses because nothing plays: nothing is heard any more,
    // the loudness falls to 0 when the last audio leaves the speakers, and
    // the analysis starts afresh with the audio after the pause, so that
    // nothing of what played before shows in what plays next.
    void pause();

    // Whether sound was seen within the last second of analysed audio.
    bool hearing() const { return hearing_; }

    const AudioAnalyzer* analyzer() const { return analyzer_ ? &*analyzer_ : nullptr; }
    // The last delivery's down-mix.
    std::span<const float> mono() const { return mono_; }

  private:
    BeatSink onBeat_;
    LoudnessSink onLoudness_;
    HearingSink onHearing_;
    std::optional<AudioAnalyzer> analyzer_;
    std::vector<float> mono_;
    double lastLoudnessS_ = -std::numeric_limits<double>::infinity();
    // Analyzer time of the last predicted beat sent.
    double lastPredictedS_ = -std::numeric_limits<double>::infinity();
    std::optional<double> lastLoudness_;
    std::atomic<double> outputDelayS_{0};
    bool hearing_ = false;

    void setHearing(bool hearing);
};

}  // namespace lumelo::music
