/*
 * Checks TapProcessor against synthetic audio at 48 kHz: how each buffer layout averages into
 * mono, which deliveries are ignored, the rate fallback, the delays of kicks and of predicted
 * beats, the pacing of loudness, the hearing flag, pause, and reuse of the down-mix. Helpers build
 * silence with decaying sine hits and feed it in deliveries of fixed length. Recorders keep what
 * each sink got, and some sinks also read the analyzer's time at the moment of the call to learn
 * when each value was found.
 */
#include "lumelo/music/TapProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace lumelo::music {
namespace {

constexpr double rateHz = 48000;

struct Sent {
    double value;
    double delayS;
};

// The processor is declared after the vectors, so they exist before its sinks can be called.
struct Recorder {
    std::vector<Sent> beats;
    std::vector<Sent> loudness;
    std::vector<bool> heard;
    TapProcessor processor{[this](double s, double d) {
                               beats.push_back({s, d});
                           },
                           [this](double l, double d) {
                               loudness.push_back({l, d});
                           },
                           [this](bool h) { heard.push_back(h); }};
};

InputBuffer bufferOf(const std::vector<float>& samples, std::uint32_t channels) {
    // byteSize counts bytes, 4 per float, as a capture delivery does.
    return {samples.data(), channels, static_cast<std::uint32_t>(samples.size() * sizeof(float))};
}

// `seconds` of silence with a 60 Hz tone burst, a bass hit, at `hitS`.
std::vector<float> quietWithHit(double seconds, double hitS) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rateHz), 0.0f);
    // The burst is 80 ms long (3840 samples at 48 kHz) and needs that much room after hitS.
    const auto first = static_cast<std::size_t>(hitS * rateHz);
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.08 * rateHz); ++i) {
        const double t = double(i) / rateHz;
        // Decays with a 30 ms time constant, to about 7% of its start by the end of the burst.
        samples[first + i] +=
            static_cast<float>(0.8 * std::exp(-t / 0.03) * std::sin(2 * M_PI * 60 * t));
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
        // The analyzer got one sample per frame, 4 here, whatever the layout.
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
            // Nothing reached the analyzer.
            EXPECT_EQ(r.processor.analyzer()->sampleCount(), 0);
        }
        EXPECT_TRUE(r.loudness.empty());
        EXPECT_FALSE(r.processor.hearing());
    }
}

TEST(TapProcessor, aRateOfZeroRunsTheAnalyzerAt48kHz) {
    Recorder r;
    // A rate of 0 is not above 0, so fallbackRateHz is used.
    r.processor.reset(0);
    EXPECT_EQ(r.processor.analyzer()->sampleRateHz(), 48000);
    r.processor.reset(44100);
    EXPECT_EQ(r.processor.analyzer()->sampleRateHz(), 44100);
}

// Feeds `samples` in deliveries of `chunkS` seconds.
void feed(TapProcessor& processor, const std::vector<float>& samples, double chunkS) {
    const auto chunk = static_cast<std::size_t>(chunkS * rateHz);
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const std::size_t n = std::min(chunk, samples.size() - at);
        // n × 4 bytes, one float each; the last delivery may be shorter than the rest.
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
    const auto samples = quietWithHit(1.6, 1.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The beat's own time, from an analyzer fed the same way.
        AudioAnalyzer reference(rateHz);
        std::vector<double> beatTimesS;
        const auto chunk = static_cast<std::size_t>(c.chunkS * rateHz);
        for (std::size_t at = 0; at < samples.size(); at += chunk) {
            const std::size_t n = std::min(chunk, samples.size() - at);
            // The reference is fed in the same chunks, so its beat times match the processor's.
            for (const auto& beat : reference.process(std::span(samples.data() + at, n))) {
                beatTimesS.push_back(beat.timeS);
            }
        }
        ASSERT_FALSE(beatTimesS.empty());

        Recorder r;
        std::vector<double> foundAtS;
        TapProcessor processor(
            [&](double strength, double delayS) {
                // The analyzer's time while the sink runs is the end of the delivery that found
                // the beat.
                foundAtS.push_back(processor.analyzer()->timeS());
                r.beats.push_back({strength, delayS});
            },
            [&](double level, double delayS) {
                r.loudness.push_back({level, delayS});
            });
        processor.reset(rateHz);
        processor.setOutputDelay(c.outputDelayS);
        feed(processor, samples, c.chunkS);

        // The kick formula is applied to every beat sent, so this clip must give no predicted
        // beats.
        ASSERT_EQ(r.beats.size(), beatTimesS.size());
        for (std::size_t i = 0; i < beatTimesS.size(); ++i) {
            const double consumedS = foundAtS[i] - beatTimesS[i];
            // For example, 0.5 s of latency and a beat found 0.1 s after it happened give 0.5 -
            // 0.1 - 0.06 = 0.34 s.
            EXPECT_NEAR(r.beats[i].delayS, std::max(0.0, c.outputDelayS - consumedS - 0.06), 1e-9);
        }
        // The hit itself.
        const auto hit = std::min_element(beatTimesS.begin(), beatTimesS.end(),
                                          [](double a, double b) {
                                              return std::abs(a - 1.0) < std::abs(b - 1.0);
                                          }) -
                         beatTimesS.begin();
        ASSERT_NEAR(beatTimesS[hit], 1.0, 0.03);
        if (c.expectedDelayS >= 0) {
            // 0.02 s of latency less the 0.06 s lead is already below 0, so the hit goes out at
            // once; the 0.07 s check confirms that it was found late.
            EXPECT_GE(foundAtS[hit] - beatTimesS[hit], 0.07);
            EXPECT_EQ(r.beats[hit].delayS, c.expectedDelayS);
        } else {
            // Above 0.3 s means it was found less than 0.14 s after it happened (0.5 - 0.06 -
            // 0.3).
            EXPECT_GT(r.beats[hit].delayS, 0.3);
        }
    }
}

// Adds a decaying sine at `atS`: a kick at 60 Hz, a bass note higher up.
void addHit(std::vector<float>& samples, double atS, double frequencyHz, double amplitude,
            double decayS) {
    const auto first = static_cast<std::size_t>(atS * rateHz);
    // The sine runs for six decay constants, down to about 0.25% of its peak, or to the end of the
    // samples.
    const auto end = std::min(samples.size(), first + static_cast<std::size_t>(6 * decayS * rateHz));
    for (std::size_t i = first; i < end; ++i) {
        const double t = double(i - first) / rateHz;
        // Rises linearly over the first 3 ms, then decays exponentially.
        samples[i] += static_cast<float>(amplitude * std::min(1.0, t / 0.003) *
                                         std::exp(-t / decayS) *
                                         std::sin(2 * M_PI * frequencyHz * t));
    }
}

TEST(TapProcessor, aFollowedPulseSendsEachBeatAheadOnceAndKicksOnlyBeforeIt) {
    // Kicks every half second, a bass note 6 dB under them on each off-beat
    // (which the onset detector also reports).
    const double seconds = 10, outputDelayS = 0.04;
    std::vector<float> samples(static_cast<std::size_t>(seconds * rateHz), 0.0f);
    std::vector<double> kicksS;
    // Kicks at 0.25, 0.75, … 9.25 s, 19 of them; the loop ends 0.3 s before the end of the clip,
    // leaving room for each hit to decay.
    for (double t = 0.25; t < seconds - 0.3; t += 0.5) {
        addHit(samples, t, 60, 0.8, 0.04);
        addHit(samples, t + 0.25, 82.4, 0.4, 0.08);
        kicksS.push_back(t);
    }

    std::vector<double> shownS;  // analyzer time at which each beat is to show
    TapProcessor* self = nullptr;
    TapProcessor processor(
        [&](double strength, double delayS) {
            EXPECT_GE(strength, 0.45);
            EXPECT_LE(strength, 1.0);
            // Analyzer time at the call plus the delay is when the beat is meant to show, on the
            // same clock as kicksS.
            shownS.push_back(self->analyzer()->timeS() + delayS);
        },
        [](double, double) {});
    self = &processor;
    processor.reset(rateHz);
    processor.setOutputDelay(outputDelayS);
    feed(processor, samples, 0.01);

    // Once locked, one beat per kick, sent so that it shows the lead before
    // the kick is heard (to within the tracker's timing), and none between.
    // (The tracker may expect a beat after the last kick: not counted.)
    const double fromS = 4, untilS = kicksS.back() + 0.25;
    std::vector<double> late;
    std::copy_if(shownS.begin(), shownS.end(), std::back_inserter(late), [&](double t) {
        return t >= fromS + outputDelayS - 0.25 && t < untilS + outputDelayS;
    });
    std::vector<double> expected;
    for (double k : kicksS) {
        if (k >= fromS) {
            expected.push_back(k + outputDelayS - TapProcessor::predictedBeatLeadS);
        }
    }
    ASSERT_EQ(late.size(), expected.size());
    for (std::size_t i = 0; i < late.size(); ++i) {
        EXPECT_NEAR(late[i], expected[i], 0.02);
    }
    // Before the tracker has heard enough, the kicks go out as found.
    EXPECT_TRUE(std::any_of(shownS.begin(), shownS.end(), [](double t) { return t < 1.5; }));
}

TEST(TapProcessor, loudnessGoesOutAtMostTwentyTimesPerSecondOfAudioWhenItChanges) {
    // With 30 ms deliveries the checks fall at 0.03, 0.09, … every 60 ms; with 1 ms deliveries,
    // every 50 ms.
    for (double chunkS : {0.001, 0.01, 0.03}) {
        SCOPED_TRACE(chunkS);
        std::vector<double> sentAtS;
        std::vector<Sent> sent;
        TapProcessor processor([](double, double) {},
                               [&](double level, double delayS) {
                                   sentAtS.push_back(processor.analyzer()->timeS());
                                   sent.push_back({level, delayS});
                               });
        processor.reset(rateHz);
        processor.setOutputDelay(0.25);
        feed(processor, quietWithHit(1.6, 1.0), chunkS);
        ASSERT_GE(sentAtS.size(), 2u);
        // lastLoudness_ starts empty, so the first check sends, at the end of the first delivery.
        EXPECT_NEAR(sentAtS.front(), chunkS, 1e-9);  // the first delivery sends
        EXPECT_EQ(sent.front().value, 0.0);
        // The second of silence before the hit is said once; the hit and its
        // decay at most every 50 ms of audio, each a new level.
        EXPECT_GE(sentAtS[1], 1.0);
        EXPECT_GE(sentAtS.size(), 6u);
        for (std::size_t i = 1; i < sentAtS.size(); ++i) {
            EXPECT_GE(sentAtS[i] - sentAtS[i - 1], 0.05 - 1e-9);
            // Only changes are sent.
            EXPECT_NE(sent[i].value, sent[i - 1].value);
        }
        for (const auto& s : sent) {
            // Loudness carries the whole output delay, with no lead taken off.
            EXPECT_EQ(s.delayS, 0.25);
            EXPECT_GE(s.value, 0.0);
            EXPECT_LE(s.value, 1.0);
        }
    }
}

TEST(TapProcessor, hearsSoundForOneSecondOfAudioAfterItAndSaysSoOnEachChange) {
    Recorder r;
    r.processor.reset(rateHz);
    feed(r.processor, quietWithHit(1.2, 1.0), 0.01);
    EXPECT_TRUE(r.processor.hearing());
    const std::vector<float> silence(static_cast<std::size_t>(1.5 * rateHz), 0.0f);
    // 1.5 s of silence is longer than the one second that hearing lasts.
    feed(r.processor, silence, 0.01);
    EXPECT_FALSE(r.processor.hearing());
    feed(r.processor, quietWithHit(1.2, 1.0), 0.01);
    // One call per change, none for deliveries that kept the flag.
    EXPECT_EQ(r.heard, (std::vector<bool>{true, false, true}));
}

TEST(TapProcessor, aPauseEndsHearingAndLoudnessAndTheAnalysisStartsAfresh) {
    Recorder r;
    r.processor.reset(rateHz);
    r.processor.setOutputDelay(0.25);
    // Ends 0.1 s after the hit, while it is still heard and loud.
    feed(r.processor, quietWithHit(1.1, 1.0), 0.01);
    ASSERT_EQ(r.heard, (std::vector<bool>{true}));
    ASSERT_GT(r.loudness.back().value, 0.0);

    r.processor.pause();
    EXPECT_EQ(r.heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(r.loudness.back().value, 0.0);
    // The 0 carries the 0.25 s output delay like any other level.
    EXPECT_EQ(r.loudness.back().delayS, 0.25);
    const auto sent = r.loudness.size();
    r.processor.pause();  // said once
    EXPECT_EQ(r.heard.size(), 2u);
    EXPECT_EQ(r.loudness.size(), sent);

    // Resumed with silence: the hit before the pause is neither heard nor
    // loud any more, and the analysis counts from the pause.
    const std::vector<float> silence(static_cast<std::size_t>(0.3 * rateHz), 0.0f);
    feed(r.processor, silence, 0.01);
    // A fresh analyzer: it counts only the samples after the pause.
    EXPECT_EQ(r.processor.analyzer()->sampleCount(), static_cast<std::int64_t>(silence.size()));
    EXPECT_EQ(r.heard.size(), 2u);
    // The first check after the pause reads 0, equal to the 0 that pause sent, so nothing more
    // goes out.
    EXPECT_EQ(r.loudness.size(), sent);
}

TEST(TapProcessor, reusesTheDownMixWhileTheFrameCountHolds) {
    Recorder r;
    r.processor.reset(rateHz);
    const std::vector<float> samples(960, 0.1f);
    // 0.005 s is 240 frames, so all four deliveries have the same frame count.
    feed(r.processor, samples, 0.005);
    const float* first = r.processor.mono().data();
    feed(r.processor, samples, 0.005);
    // With the frame count unchanged there is no resize, and the buffer stays where it was.
    EXPECT_EQ(r.processor.mono().data(), first);
}

}  // namespace
}  // namespace lumelo::music
