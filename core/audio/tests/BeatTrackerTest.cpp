#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "AudioSignals.h"
#include "lumelo/audio/AudioAnalyzer.h"
#include "lumelo/audio/BeatTracker.h"

namespace lumelo {
namespace {

using namespace lumelo::testing;

constexpr double rate = 16000;

// A decaying bass note: a quick attack, then 1/e every decayS.
void addBassNote(std::vector<float>& s, double atS, double frequencyHz, double amplitude,
                 double decayS = 0.1) {
    const std::size_t start = indexAt(rate, atS);
    const std::size_t end = std::min(s.size(), start + indexAt(rate, 6 * decayS));
    for (std::size_t i = start; i < end; ++i) {
        const double t = static_cast<double>(i - start) / rate;
        s[i] += static_cast<float>(amplitude * std::min(1.0, t / 0.005) * std::exp(-t / decayS) *
                                   std::sin(2 * std::numbers::pi * frequencyHz * t));
    }
}

// A pad note: a chord over a held root that swells in and out over its
// length.
void addPadNote(std::vector<float>& s, double atS, double lengthS, double rootHz,
                double amplitude) {
    const std::size_t start = indexAt(rate, atS);
    const std::size_t end = std::min(s.size(), indexAt(rate, atS + lengthS));
    for (std::size_t i = start; i < end; ++i) {
        const double t = static_cast<double>(i - start) / rate;
        const double swell = std::sin(std::numbers::pi * t / lengthS);
        double v = 0.5 * std::sin(2 * std::numbers::pi * rootHz * t);
        for (double ratio : {4.0, 5.04, 5.99}) {
            v += std::sin(2 * std::numbers::pi * ratio * rootHz * t) / 3;
        }
        s[i] += static_cast<float>(amplitude * swell * swell * v);
    }
}

struct Track {
    std::vector<float> samples;
    std::vector<double> beats;  // when each beat is heard
};

// Kicks on the beats of `periodAt` (the period in force at a time) from
// startS to endS, with hiss under all of it.
Track kicks(double seconds, const std::function<double(double)>& periodAt, double startS = 0.1,
            double endS = 1e9) {
    Track track{silence(rate, seconds), {}};
    addNoise(track.samples, rate, 0, seconds, 0.01, 7);
    for (double t = startS; t < std::min(seconds, endS) - 0.05; t += periodAt(t)) {
        addKick(track.samples, rate, t, 0.8);
        track.beats.push_back(t);
    }
    return track;
}

std::vector<PredictedBeat> track(std::span<const float> samples, std::size_t chunk = 160) {
    AudioAnalyzer analyzer(rate);
    std::vector<PredictedBeat> predicted;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        analyzer.process(samples.subspan(at, std::min(chunk, samples.size() - at)));
        const auto found = analyzer.predictedBeats();
        predicted.insert(predicted.end(), found.begin(), found.end());
    }
    return predicted;
}

struct Score {
    double f = 0;
    double medianOffsetS = 0;
};

// F-measure with one-to-one matching within 50 ms, over the beats from
// fromS on.
Score score(const std::vector<PredictedBeat>& predicted, const std::vector<double>& truth,
            double fromS) {
    std::vector<double> found;
    for (const auto& p : predicted) {
        if (p.timeS >= fromS) {
            found.push_back(p.timeS);
        }
    }
    std::vector<double> wanted;
    for (double t : truth) {
        if (t >= fromS) {
            wanted.push_back(t);
        }
    }
    std::vector<bool> used(found.size());
    std::vector<double> offsets;
    for (double t : wanted) {
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (!used[i] && std::abs(found[i] - t) <= 0.05) {
                used[i] = true;
                offsets.push_back(found[i] - t);
                break;
            }
        }
    }
    Score s;
    const double hits = static_cast<double>(offsets.size());
    if (hits > 0) {
        const double precision = hits / static_cast<double>(found.size());
        const double recall = hits / static_cast<double>(wanted.size());
        s.f = 2 * precision * recall / (precision + recall);
        std::nth_element(offsets.begin(),
                         offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2),
                         offsets.end());
        s.medianOffsetS = offsets[offsets.size() / 2];
    }
    return s;
}

TEST(BeatTracker, FollowsSteadyKicksAheadOfTime) {
    for (double bpm : {70.0, 96.0, 120.0, 150.0, 180.0}) {
        SCOPED_TRACE(bpm);
        const auto t = kicks(16, [bpm](double) { return 60 / bpm; });
        const auto predicted = track(t.samples);
        const Score s = score(predicted, t.beats, 4);
        EXPECT_GE(s.f, 0.95);
        EXPECT_LE(std::abs(s.medianOffsetS), 0.02);
        for (const auto& p : predicted) {
            if (p.timeS > 4) {
                // Decided ahead of the beat, within the look-ahead.
                EXPECT_LE(p.decidedS, p.timeS + 1e-9);
                EXPECT_GE(p.decidedS, p.timeS - BeatTracker::lookaheadS - 1e-9);
            }
        }
    }
}

TEST(BeatTracker, OffBeatBassUnderTheKickIsNoBeat) {
    // Bass notes 6 dB under the kick on every off-beat, 124 BPM.
    const double period = 60.0 / 124;
    auto t = kicks(16, [period](double) { return period; });
    for (double b : t.beats) {
        addBassNote(t.samples, b + period / 2, 82.4, 0.4);
    }
    const auto predicted = track(t.samples);
    const Score s = score(predicted, t.beats, 4);
    EXPECT_GE(s.f, 0.95);
    EXPECT_LE(std::abs(s.medianOffsetS), 0.02);
}

// The first predicted beat within 50 ms of a true beat at or after fromS,
// counted in true beats from the first true beat at or after fromS, after
// which every true beat is met: how many beats re-locking took.
int beatsToLock(const std::vector<PredictedBeat>& predicted, const std::vector<double>& truth,
                double fromS) {
    std::vector<double> wanted;
    for (double t : truth) {
        if (t >= fromS) {
            wanted.push_back(t);
        }
    }
    auto met = [&](double t) {
        return std::any_of(predicted.begin(), predicted.end(),
                           [t](const PredictedBeat& p) { return std::abs(p.timeS - t) <= 0.05; });
    };
    int missedUpTo = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!met(wanted[i])) {
            missedUpTo = static_cast<int>(i) + 1;
        }
    }
    return missedUpTo;
}

TEST(BeatTracker, RelocksWithinFourBeats) {
    struct Row {
        const char* name;
        Track track;
        double changeS;
    } const rows[] = {
        {"tempo jump from 120 to 140",
         kicks(20, [](double t) { return t < 10 ? 0.5 : 60.0 / 140; }), 10},
        {"tempo jump from 128 to 100",
         kicks(20, [](double t) { return t < 10 ? 60.0 / 128 : 0.6; }), 10},
        {"a four second break",
         [] {
             auto a = kicks(
                 20, [](double) { return 0.5; }, 0.1, 8);
             const auto b = kicks(
                 20, [](double) { return 0.5; }, 12.25);
             for (std::size_t i = 0; i < a.samples.size(); ++i) {
                 a.samples[i] += b.samples[i];
             }
             a.beats.insert(a.beats.end(), b.beats.begin(), b.beats.end());
             return a;
         }(),
         12},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto predicted = track(row.track.samples);
        // Evenly spaced kicks off the grid make the tempo be chosen from
        // what was heard since, before the old tempo's bar has faded.
        EXPECT_LE(beatsToLock(predicted, row.track.beats, row.changeS), 4);
    }
}

TEST(BeatTracker, FollowsATempoRamp) {
    // From 114 to 126 BPM over 20 seconds.
    const auto t = kicks(20, [](double at) { return 60 / (114 + 12 * at / 20); });
    const Score s = score(track(t.samples), t.beats, 4);
    EXPECT_GE(s.f, 0.95);
}

TEST(BeatTracker, DecidesEachBeatFromTheAudioBeforeIt) {
    // Whatever follows a moment cannot change what was decided by then: the
    // beats decided from a prefix are those decided from the whole.
    auto t = kicks(12, [](double at) { return at < 6 ? 0.5 : 0.42; });
    for (double b : t.beats) {
        addBassNote(t.samples, b + 0.25, 70, 0.4);
    }
    const auto whole = track(t.samples);
    ASSERT_GE(whole.size(), 10u);
    for (double cutS : {3.0, 6.13, 9.57}) {
        SCOPED_TRACE(cutS);
        const auto prefix = track(std::span(t.samples).first(indexAt(rate, cutS)));
        std::vector<PredictedBeat> decided;
        for (const auto& p : whole) {
            if (p.decidedS <= cutS) {
                decided.push_back(p);
            }
        }
        EXPECT_EQ(prefix, decided);
    }
    const double hop = AudioAnalyzer(rate).hopS();
    for (const auto& p : whole) {
        EXPECT_LE(p.decidedS, p.timeS + hop + 1e-9);
    }
}

// Syllables: voiced bursts of 80...250 ms at a wandering pitch, with pauses of
// 40...400 ms between them.
std::vector<float> speech(double seconds) {
    auto s = silence(rate, seconds);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (double t = 0.2; t < seconds - 0.3;) {
        const double length = 0.08 + 0.17 * uniform(random);
        const double pitch = 110 + 90 * uniform(random);
        const std::size_t start = indexAt(rate, t);
        const std::size_t end = indexAt(rate, t + length);
        for (std::size_t i = start; i < end; ++i) {
            const double u = static_cast<double>(i - start) / rate;
            const double envelope = std::sin(std::numbers::pi * u / length);
            double v = 0;
            for (int k = 1; k <= 4; ++k) {
                v += std::sin(2 * std::numbers::pi * k * pitch * u) / k;
            }
            s[i] += static_cast<float>(0.3 * envelope * v);
        }
        t += length + 0.04 + 0.36 * uniform(random);
    }
    return s;
}

TEST(BeatTracker, HearsNoBeatWithoutAPulse) {
    const double seconds = 16;
    auto pads = silence(rate, seconds);
    const double roots[] = {55, 49, 61.7, 41.2};
    for (int i = 0; i * 1.7 < seconds; ++i) {
        addPadNote(pads, i * 1.7, 2.4, roots[i % 4], 0.3);
    }
    auto noise = silence(rate, seconds);
    addNoise(noise, rate, 0, seconds, 0.3, 5);
    struct Row {
        const char* name;
        std::vector<float> samples;
    } const rows[] = {
        {"silence", silence(rate, seconds)},
        {"noise", noise},
        {"pads", pads},
        {"speech", speech(seconds)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A pulse followed would announce some 30 beats; a stray few is no lock.
        EXPECT_LE(track(row.samples).size(), 3u);
    }
}

}  // namespace
}  // namespace lumelo
