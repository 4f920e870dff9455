/*
 * Turns each capture delivery into a mono down-mix, feeds it to the analyzer and sends beats,
 * loudness and hearing changes to the sinks, with delays reckoned from the analyzer's clock and
 * the output delay. Predicted beats come from the tracker; kicks pass only while it is unlocked
 * and not within minimumKickGapS of the last prediction. reset() and pause() replace the analyzer,
 * so its time restarts from 0.
 */
#include "lumelo/music/TapProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace lumelo::music {

TapProcessor::TapProcessor(BeatSink onBeat, LoudnessSink onLoudness, HearingSink onHearing)
    : onBeat_(std::move(onBeat)),
      onLoudness_(std::move(onLoudness)),
      onHearing_(std::move(onHearing)) {}

void TapProcessor::reset(double sampleRateHz) {
    analyzer_.emplace(sampleRateHz > 0 ? sampleRateHz : fallbackRateHz);
    lastPredictedS_ = -std::numeric_limits<double>::infinity();
}

void TapProcessor::deliver(std::span<const InputBuffer> buffers) {
    if (!analyzer_ || buffers.empty() || buffers.front().data == nullptr) {
        return;
    }
    // The first buffer alone sets the frame count; a channel count of 0 counts as 1.
    const std::size_t channels = std::max<std::uint32_t>(1, buffers.front().channels);
    const std::size_t samples = buffers.front().byteSize / sizeof(float);
    if (samples < channels) {
        return;
    }
    const std::size_t frames = samples / channels;

    if (mono_.size() != frames) {
        mono_.resize(frames);
    }
    std::fill(mono_.begin(), mono_.end(), 0.0f);

    std::size_t totalChannels = 0;
    for (const auto& buffer : buffers) {
        if (buffer.data == nullptr) {
            continue;
        }
        const std::size_t v = std::max<std::uint32_t>(1, buffer.channels);
        // A shorter buffer adds only its own frames, yet its channels still count in the divisor:
        // 4 frames of 1s plus 2 frames of 1s over 2 channels give 1, 1, 0.5, 0.5.
        const std::size_t n = std::min(buffer.byteSize / sizeof(float) / v, frames);
        const float* sample = buffer.data;
        for (std::size_t j = 0; j < n; ++j) {
            float sum = 0;
            for (std::size_t c = 0; c < v; ++c) {
                sum += *sample++;
            }
            mono_[j] += sum;
        }
        totalChannels += v;
    }
    const float scale = totalChannels < 1 ? 1.0f : 1.0f / static_cast<float>(totalChannels);
    for (auto& m : mono_) {
        m *= scale;
    }

    const auto beats = analyzer_->process(mono_);
    const double nowS = analyzer_->timeS();
    const double outputDelayS = outputDelayS_.load();
    for (const auto& beat : analyzer_->predictedBeats()) {
        // A beat still ahead in the audio is further off still.
        lastPredictedS_ = beat.timeS;
        // With 40 ms of output delay and a beat 100 ms ahead in the audio: 0.04 + 0.1 - 0.05 =
        // 0.09 s.
        onBeat_(beat.strength,
                std::max(0.0, outputDelayS + (beat.timeS - nowS) - predictedBeatLeadS));
    }
    if (!analyzer_->tracker().locked()) {
        for (const auto& beat : beats) {
            // The absolute value also drops a kick found just before the predicted beat.
            if (std::abs(beat.timeS - lastPredictedS_) < minimumKickGapS) {
                continue;
            }
            // Counting the audio consumed since the beat, it reaches the light
            // beatLeadS before its sound leaves the speakers, or at once.
            onBeat_(beat.strength, std::max(0.0, outputDelayS - (nowS - beat.timeS) - beatLeadS));
        }
    }
    if (nowS - lastLoudnessS_ >= loudnessPeriodS) {
        // The check time is kept even when nothing is sent, so with 30 ms deliveries the checks
        // fall every 60 ms of audio.
        lastLoudnessS_ = nowS;
        // Silence reads as exactly 0 again and again: saying it once is
        // enough, and spares the main thread a wake-up twenty times a second.
        const double loudness = analyzer_->loudness();
        // An empty lastLoudness_ equals no level, so the first check after construction always
        // sends.
        if (loudness != lastLoudness_) {
            lastLoudness_ = loudness;
            onLoudness_(loudness, outputDelayS);
        }
    }
    setHearing(analyzer_->isHearingSound());
}

void TapProcessor::pause() {
    if (analyzer_) {
        // Same rate, fresh state: the analyzer's time counts from the pause.
        analyzer_.emplace(analyzer_->sampleRateHz());
    }
    lastPredictedS_ = -std::numeric_limits<double>::infinity();
    lastLoudnessS_ = -std::numeric_limits<double>::infinity();
    // True also before anything was sent; afterwards, silence right after the pause matches the 0
    // already sent and is not said again.
    if (lastLoudness_ != 0.0) {
        lastLoudness_ = 0.0;
        // Carries the output delay, so the level falls when the last audio already sent leaves the
        // speakers.
        onLoudness_(0.0, outputDelayS_.load());
    }
    setHearing(false);
}

void TapProcessor::setHearing(bool hearing) {
    if (hearing == hearing_) {
        return;
    }
    hearing_ = hearing;
    if (onHearing_) {
        onHearing_(hearing);
    }
}

}  // namespace lumelo::music
