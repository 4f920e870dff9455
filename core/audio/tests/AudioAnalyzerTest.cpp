/*
 * Drives AudioAnalyzer end to end on synthetic signals built by the shared test helpers. Each test
 * makes a fresh analyzer, feeds it through process() directly or through feed() in chunks of a
 * chosen size, and checks the returned beats and the loudness, timing and hearing accessors.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "AudioSignals.h"
#include "lumelo/audio/AudioAnalyzer.h"

namespace lumelo {
namespace {

using namespace lumelo::testing;

constexpr double rate = 48000;

TEST(AudioAnalyzer, HopAndHistorySizes) {
    struct Row {
        double rateHz;
        std::int64_t hopSamples;
        std::size_t historyCount;
    } const rows[] = {
        {4000, 64, 63},    {6399, 64, 100},   {8000, 80, 100},
        {11025, 110, 100}, {22050, 220, 100}, {44100, 441, 100},
        {48000, 480, 100}, {96000, 960, 100}, {0.5, 64, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rateHz);
        AudioAnalyzer analyzer(row.rateHz);
        EXPECT_EQ(analyzer.sampleRateHz(), row.rateHz);
        EXPECT_EQ(analyzer.hopSamples(), row.hopSamples);
        EXPECT_EQ(analyzer.onsets().historyCount(), row.historyCount);
    }
    EXPECT_DOUBLE_EQ(AudioAnalyzer(44100).hopS(), 0.01);
}

TEST(AudioAnalyzer, RejectsRatesItCannotRunAt) {
    // Zero, negative, non-finite and far too high rates must all throw invalid_argument.
    for (double bad : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e12}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(AudioAnalyzer{bad}, std::invalid_argument);
    }
}

TEST(AudioAnalyzer, SilenceNeverBeatsNorSounds) {
    AudioAnalyzer analyzer(rate);
    const auto zeros = silence(rate, 5);
    // Chunks of 333 samples never line up with the 480-sample hop.
    EXPECT_TRUE(feed(analyzer, zeros, 333).empty());
    EXPECT_TRUE(analyzer.process({}).empty());
    EXPECT_EQ(analyzer.loudness(), 0);
    // With nothing ever heard, lastSoundS stays at minus infinity.
    EXPECT_EQ(analyzer.lastSoundS(), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(analyzer.isHearingSound());
    EXPECT_DOUBLE_EQ(analyzer.timeS(), 5.0);
}

// Kicks every half second over a steady bass note and a pad.
std::vector<float> music(double rateHz, double seconds) {
    auto s = silence(rateHz, seconds);
    addTone(s, rateHz, 80, 0.3, seconds, 0.05);
    addTone(s, rateHz, 440, 0.3, seconds, 0.05);
    // For 6 seconds this places kicks at 1.5, 2.0 and so on up to 5.0, which is eight kicks.
    for (double t = 1.5; t < seconds - 0.5; t += 0.5) {
        addKick(s, rateHz, t, 0.8);
    }
    return s;
}

TEST(AudioAnalyzer, CallBoundariesDoNotMatter) {
    const auto samples = music(rate, 6);
    AudioAnalyzer whole(rate);
    const auto expected = feed(whole, samples, samples.size());
    ASSERT_GE(expected.size(), 7u);

    // Chunks of 479, 480 and 481 straddle the 480-sample hop, and 1 and 7 split every hop. Results
    // must be exactly equal, not just close.
    for (std::size_t chunk : {1u, 7u, 479u, 480u, 481u, 4096u}) {
        SCOPED_TRACE(chunk);
        AudioAnalyzer analyzer(rate);
        EXPECT_EQ(feed(analyzer, samples, chunk), expected);
        EXPECT_EQ(analyzer.loudness(), whole.loudness());
        EXPECT_EQ(analyzer.sampleCount(), whole.sampleCount());
    }
}

TEST(AudioAnalyzer, ACallShortOfTheNextHopLeavesTheHopStateAlone) {
    AudioAnalyzer analyzer(rate);
    auto noise = silence(rate, 1.0);
    addNoise(noise, rate, 0, 1.0, 0.3);
    feed(analyzer, noise, 480);
    const double before = analyzer.loudness();
    ASSERT_GT(before, 0);

    const std::vector<float> zeros(480, 0.0f);
    // One second at 48 kHz is exactly 100 hops, so 479 more samples stop one short of a hop
    // boundary. The 480th sample completes the hop.
    EXPECT_TRUE(analyzer.process(std::span(zeros).first(479)).empty());
    EXPECT_EQ(analyzer.loudness(), before);
    analyzer.process(std::span(zeros).first(1));
    EXPECT_LT(analyzer.loudness(), before) << "the hop boundary saw the quieter samples";
}

TEST(AudioAnalyzer, KicksBecomeBeatsAtTheirOnset) {
    for (double rateHz : {8000.0, 44100.0, 48000.0}) {
        SCOPED_TRACE(rateHz);
        const auto samples = music(rateHz, 6);
        AudioAnalyzer analyzer(rateHz);
        const auto beats = feed(analyzer, samples, 512);
        // There is one beat per kick from 1.5 s to 5.0 s, each within 30 ms of its kick, at three
        // sample rates.
        ASSERT_EQ(beats.size(), 8u);
        for (std::size_t i = 0; i < beats.size(); ++i) {
            EXPECT_NEAR(beats[i].timeS, 1.5 + 0.5 * static_cast<double>(i), 0.03);
            EXPECT_DOUBLE_EQ(beats[i].strength, 1.0) << "kicks well above everything else";
        }
    }
}

TEST(AudioAnalyzer, OnsetsCloserThanTheMinimumGapMerge) {
    struct Row {
        double gapS;
        std::size_t beats;
    } const rows[] = {{0.15, 1}, {0.25, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.gapS);
        auto s = silence(rate, 2);
        addKick(s, rate, 1.0, 0.8);
        addKick(s, rate, 1.0 + row.gapS, 0.8);
        AudioAnalyzer analyzer(rate);
        const auto beats = feed(analyzer, s, 480);
        ASSERT_EQ(beats.size(), row.beats);
        EXPECT_NEAR(beats[0].timeS, 1.0, 0.03);
        if (row.beats == 2) {
            EXPECT_NEAR(beats[1].timeS, 1.0 + row.gapS, 0.03);
        }
    }
}

TEST(AudioAnalyzer, SteadyToneBeatsOnlyAtItsAttack) {
    auto s = silence(rate, 5);
    // The tone starts at 1.0 s, so only its attack may produce a beat. Held steady, it sits at its
    // own peak and its loudness reads 1.
    addTone(s, rate, 60, 1.0, 4.0, 0.5);
    AudioAnalyzer analyzer(rate);
    const auto beats = feed(analyzer, s, 480);
    for (const auto& beat : beats) {
        EXPECT_LT(beat.timeS, 1.1);
    }
    EXPECT_NEAR(analyzer.loudness(), 1.0, 1e-3);
}

TEST(AudioAnalyzer, StrengthAndLevelStayInRange) {
    // Kicks of random size at random times over noise that swells and stops.
    const double seconds = 20;
    auto s = silence(rate, seconds);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> when(0.5, seconds - 0.5), size(0.001, 1.0);
    // The seed is fixed, so the 80 kicks have random times, sizes and lengths that are the same on
    // every run.
    for (int i = 0; i < 80; ++i) {
        addKick(s, rate, when(random), size(random), 0.02 + size(random) * 0.1);
    }
    for (int i = 0; i < 10; ++i) {
        // Bursts of noise one second long start every 2 s with amplitude rising by 0.05 each time.
        // The first burst has amplitude 0, so it adds nothing.
        addNoise(s, rate, i * 2.0, 1.0, 0.05 * i, static_cast<unsigned>(i));
    }
    AudioAnalyzer analyzer(rate);
    std::size_t beats = 0;
    for (std::size_t at = 0; at < s.size(); at += 480) {
        for (const auto& beat : analyzer.process(std::span(s).subspan(at, 480))) {
            ++beats;
            EXPECT_GE(beat.strength, 0.45);
            EXPECT_LE(beat.strength, 1.0);
        }
        EXPECT_GE(analyzer.loudness(), 0.0);
        EXPECT_LE(analyzer.loudness(), 1.0);
    }
    EXPECT_GT(beats, 20u);
}

TEST(AudioAnalyzer, HearingLastsASecondPastTheLastSound) {
    auto s = silence(rate, 1);
    addNoise(s, rate, 0, 1, 0.3);
    AudioAnalyzer analyzer(rate);
    analyzer.process(s);
    EXPECT_TRUE(analyzer.isHearingSound());
    // After exactly one second of noise, the last sound is at 1.0 s.
    EXPECT_DOUBLE_EQ(analyzer.lastSoundS(), 1.0);

    const auto zeros = silence(rate, 0.5);
    analyzer.process(zeros);
    EXPECT_TRUE(analyzer.isHearingSound());
    // Six more half-seconds bring the total to 3.5 s, over a second past any lastSoundS below 2.5
    // s.
    for (int i = 0; i < 6; ++i) {
        analyzer.process(zeros);
    }
    EXPECT_FALSE(analyzer.isHearingSound());
    // The power envelope takes a while to fall below the silence floor.
    EXPECT_GT(analyzer.lastSoundS(), 1.0);
    EXPECT_LT(analyzer.lastSoundS(), 2.5);
    EXPECT_EQ(analyzer.loudness(), 0);
}

TEST(AudioAnalyzer, NonFiniteSamplesCountAsSilence) {
    auto s = music(rate, 6);
    const auto clean = [&] {
        AudioAnalyzer analyzer(rate);
        return feed(analyzer, s, 480);
    }();
    // The NaN and the infinities fall between the kicks at 2.0 s and 2.5 s. Beats may move by
    // about one 10 ms hop, but no more.
    s[indexAt(rate, 2.2)] = std::numeric_limits<float>::quiet_NaN();
    s[indexAt(rate, 2.3)] = std::numeric_limits<float>::infinity();
    s[indexAt(rate, 2.4)] = -std::numeric_limits<float>::infinity();
    AudioAnalyzer analyzer(rate);
    const auto beats = feed(analyzer, s, 480);
    ASSERT_EQ(beats.size(), clean.size());
    for (std::size_t i = 0; i < beats.size(); ++i) {
        EXPECT_NEAR(beats[i].timeS, clean[i].timeS, 0.011);
    }
    EXPECT_GE(analyzer.loudness(), 0.0);
    EXPECT_LE(analyzer.loudness(), 1.0);
}

}  // namespace
}  // namespace lumelo
