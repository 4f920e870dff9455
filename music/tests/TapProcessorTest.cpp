#include "lumelo/music/TapProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lumelo::music {
namespace {

constexpr double rateHz = 48000;

struct Sent {
    double value;
    double delayS;
};

struct Recorder {
    std::vector<Sent> beats;
    std::vector<Sent> loudness;
    TapProcessor processor{[this](double s, double d) { beats.push_back({s, d}); },
                           [this](double l, double d) { loudness.push_back({l, d}); }};
};

InputBuffer bufferOf(const std::vector<float>& samples, std::uint32_t channels) {
    return {samples.data(), channels, static_cast<std::uint32_t>(samples.size() * sizeof(float))};
}

// A 40 Hz tone burst at the start of `seconds` of silence: a bass hit.
std::vector<float> hitThenSilence(double seconds) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rateHz), 0.0f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.08 * rateHz); ++i) {
        samples[i] = 0.8f * static_cast<float>(std::sin(2 * M_PI * 40 * double(i) / rateHz));
    }
    return samples;
}

TEST(TapProcessor, everyLayoutAveragesToTheSameMono) {
    const std::vector<float> left{0.1f, 0.2f, -0.4f, 0.8f};
    const std::vector<float> right{0.3f, 0.0f, -0.2f, 0.4f};
    std::vector<float> mid(left.size());
    std::vector<float> stereo;
    for (std::size_t i = 0; i < left.size(); ++i) {
        mid[i] = (left[i] + right[i]) / 2;
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    // Four channels in two interleaved stereo buffers: L, R and L, R again.
    struct Case {
        const char* name;
        std::vector<InputBuffer> buffers;
    };
    const std::vector<Case> cases{
        {"mono", {bufferOf(mid, 1)}},
        {"channel count 0 counts as mono", {bufferOf(mid, 0)}},
        {"interleaved stereo", {bufferOf(stereo, 2)}},
        {"one buffer per channel", {bufferOf(left, 1), bufferOf(right, 1)}},
        {"two stereo buffers", {bufferOf(stereo, 2), bufferOf(stereo, 2)}},
        {"a later buffer without data is skipped",
         {bufferOf(left, 1), {nullptr, 1, 16}, bufferOf(right, 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        r.processor.reset(rateHz);
        r.processor.deliver(c.buffers);
        ASSERT_EQ(r.processor.mono().size(), mid.size());
        for (std::size_t i = 0; i < mid.size(); ++i) {
            EXPECT_NEAR(r.processor.mono()[i], mid[i], 1e-6);
        }
        EXPECT_EQ(r.processor.analyzer()->sampleCount(), 4);
    }
}

TEST(TapProcessor, aShorterLaterBufferAddsOnlyTheFramesItHas) {
    const std::vector<float> first{1, 1, 1, 1};
    const std::vector<float> second{1, 1};
    Recorder r;
    r.processor.reset(rateHz);
    const std::vector<InputBuffer> buffers{bufferOf(first, 1), bufferOf(second, 1)};
    r.processor.deliver(buffers);
    EXPECT_EQ(std::vector<float>(r.processor.mono().begin(), r.processor.mono().end()),
              (std::vector<float>{1, 1, 0.5f, 0.5f}));
}

TEST(TapProcessor, unusableDeliveriesAreIgnoredEntirely) {
    const std::vector<float> one{0.5f};
    const std::vector<float> stereo{0.5f, 0.5f, 0.5f, 0.5f};
    struct Case {
        const char* name;
        bool withAnalyzer;
        std::vector<InputBuffer> buffers;
    };
    const std::vector<Case> cases{
        {"no analyzer yet", false, {bufferOf(stereo, 2)}},
        {"no buffers", true, {}},
        {"first buffer without data", true, {{nullptr, 2, 16}, bufferOf(stereo, 2)}},
        {"fewer samples than channels", true, {bufferOf(one, 2)}},
        {"empty buffer", true, {{one.data(), 1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        if (c.withAnalyzer) {
            r.processor.reset(rateHz);
        }
        r.processor.deliver(c.buffers);
        if (c.withAnalyzer) {
            EXPECT_EQ(r.processor.analyzer()->sampleCount(), 0);
        }
        EXPECT_TRUE(r.loudness.empty());
        EXPECT_FALSE(r.processor.hearing());
    }
}

TEST(TapProcessor, aRateOfZeroRunsTheAnalyzerAt48kHz) {
    Recorder r;
    r.processor.reset(0);
    EXPECT_EQ(r.processor.analyzer()->sampleRate(), 48000);
    r.processor.reset(44100);
    EXPECT_EQ(r.processor.analyzer()->sampleRate(), 44100);
}

// Feeds `samples` in deliveries of `chunkS` seconds.
void feed(TapProcessor& processor, const std::vector<float>& samples, double chunkS) {
    const auto chunk = static_cast<std::size_t>(chunkS * rateHz);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const std::size_t n = std::min(chunk, samples.size() - at);
        const InputBuffer buffer{samples.data() + at, 1, static_cast<std::uint32_t>(n * 4)};
        processor.deliver(std::span(&buffer, 1));
    }
}

TEST(TapProcessor, beatsLeadTheirSoundByWhatIsLeftOfTheLatency) {
    struct Case {
        const char* name;
        double outputDelayS;
        double chunkS;
        double expectedDelayS;  // negative: whatever the arithmetic gives, above 0
    };
    const std::vector<Case> cases{
        {"found early, long latency", 0.5, 0.01, -1},
        // Found at least 70 ms after it happened with 20 ms latency: at once.
        {"found late, short latency", 0.02, 0.2, 0},
    };
    const auto samples = hitThenSilence(0.6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The beat's own time, from an analyzer fed the same way.
        AudioAnalyzer reference(rateHz);
        std::vector<double> beatTimesS;
        const auto chunk = static_cast<std::size_t>(c.chunkS * rateHz);
        for (std::size_t at = 0; at < samples.size(); at += chunk) {
            const std::size_t n = std::min(chunk, samples.size() - at);
            for (const auto& beat : reference.process(std::span(samples.data() + at, n))) {
                beatTimesS.push_back(beat.time);
            }
        }
        ASSERT_EQ(beatTimesS.size(), 1u);

        Recorder r;
        std::vector<double> foundAtS;
        TapProcessor processor(
            [&](double strength, double delayS) {
                foundAtS.push_back(processor.analyzer()->time());
                r.beats.push_back({strength, delayS});
            },
            [&](double level, double delayS) { r.loudness.push_back({level, delayS}); });
        processor.reset(rateHz);
        processor.setOutputDelay(c.outputDelayS);
        feed(processor, samples, c.chunkS);

        ASSERT_EQ(r.beats.size(), 1u);
        const double consumedS = foundAtS[0] - beatTimesS[0];
        const double expectedS = std::max(0.0, c.outputDelayS - consumedS - 0.06);
        EXPECT_NEAR(r.beats[0].delayS, expectedS, 1e-9);
        if (c.expectedDelayS >= 0) {
            EXPECT_GE(consumedS, 0.07);
            EXPECT_EQ(r.beats[0].delayS, c.expectedDelayS);
        } else {
            EXPECT_GT(r.beats[0].delayS, 0.3);
        }
    }
}

TEST(TapProcessor, loudnessGoesOutTwentyTimesPerSecondOfAudioWithTheFullLatency) {
    Recorder r;
    r.processor.reset(rateHz);
    r.processor.setOutputDelay(0.25);
    feed(r.processor, hitThenSilence(1.0), 0.01);
    // First delivery, then every 50 ms of audio: 0.01, 0.06, ... 0.96.
    EXPECT_EQ(r.loudness.size(), 20u);
    for (const auto& sent : r.loudness) {
        EXPECT_EQ(sent.delayS, 0.25);
        EXPECT_GE(sent.value, 0.0);
        EXPECT_LE(sent.value, 1.0);
    }
}

TEST(TapProcessor, hearsSoundForOneSecondOfAudioAfterIt) {
    Recorder r;
    r.processor.reset(rateHz);
    const auto samples = hitThenSilence(0.5);
    feed(r.processor, samples, 0.01);
    EXPECT_TRUE(r.processor.hearing());
    const std::vector<float> silence(static_cast<std::size_t>(1.5 * rateHz), 0.0f);
    feed(r.processor, silence, 0.01);
    EXPECT_FALSE(r.processor.hearing());
}

TEST(TapProcessor, reusesTheDownMixWhileTheFrameCountHolds) {
    Recorder r;
    r.processor.reset(rateHz);
    const std::vector<float> samples(960, 0.1f);
    feed(r.processor, samples, 0.005);
    const float* first = r.processor.mono().data();
    feed(r.processor, samples, 0.005);
    EXPECT_EQ(r.processor.mono().data(), first);
}

}  // namespace
}  // namespace lumelo::music
