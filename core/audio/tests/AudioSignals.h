/*
 * Builds synthetic mono sample buffers for audio tests and streams them into an AudioAnalyzer.
 * `silence` makes a zeroed buffer, and `addKick`, `addTone` and `addNoise` add into it in place,
 * each stopping at the buffer's end, so signals can be layered. `feed` hands the buffer over in
 * chunks, as a live stream would arrive, and gathers every beat returned.
 */
#pragma once

// Test signals built in the tests themselves: kicks, tones, noise, silence.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "lumelo/audio/AudioAnalyzer.h"

namespace lumelo::testing {

inline std::vector<float> silence(double rateHz, double seconds) {
    return std::vector<float>(static_cast<std::size_t>(std::lround(rateHz * seconds)), 0.0f);
}

inline std::size_t indexAt(double rateHz, double timeS) {
    // Rounds to the nearest sample: at 16000 Hz, 0.10003 s gives index 1600.
    return static_cast<std::size_t>(std::lround(rateHz * timeS));
}

// A kick-like burst: a 60 Hz sine starting at atS whose amplitude decays by
// 1/e every decayS seconds.
inline void addKick(std::vector<float>& s, double rateHz, double atS, double amplitude,
                    double decayS = 0.04) {
    const std::size_t start = indexAt(rateHz, atS);
    // The burst lasts ten decay times (0.4 s by default), by which point its envelope has fallen
    // to e^-10 of the start.
    const std::size_t end = std::min(s.size(), start + indexAt(rateHz, 10 * decayS));
    for (std::size_t i = start; i < end; ++i) {
        const double t = static_cast<double>(i - start) / rateHz;
        s[i] += static_cast<float>(amplitude * std::exp(-t / decayS) *
                                   std::sin(2 * std::numbers::pi * 60 * t));
    }
}

inline void addTone(std::vector<float>& s, double rateHz, double frequencyHz, double startS,
                    double durationS, double amplitude) {
    const std::size_t start = indexAt(rateHz, startS);
    const std::size_t end = std::min(s.size(), indexAt(rateHz, startS + durationS));
    for (std::size_t i = start; i < end; ++i) {
        const double t = static_cast<double>(i - start) / rateHz;
        s[i] += static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequencyHz * t));
    }
}

inline void addNoise(std::vector<float>& s, double rateHz, double startS, double durationS,
                     double amplitude, unsigned seed = 1) {
    // A fixed seed makes the same noise on every run, so test results repeat.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
    const std::size_t start = indexAt(rateHz, startS);
    const std::size_t end = std::min(s.size(), indexAt(rateHz, startS + durationS));
    for (std::size_t i = start; i < end; ++i) {
        // Adds to what is already there rather than replacing it.
        s[i] += static_cast<float>(uniform(random));
    }
}

// Feeds the samples in calls of `chunk` samples and collects every beat.
inline std::vector<Beat> feed(AudioAnalyzer& analyzer, std::span<const float> samples,
                              std::size_t chunk) {
    std::vector<Beat> beats;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        const auto found =
            analyzer.process(samples.subspan(at, std::min(chunk, samples.size() - at)));
        beats.insert(beats.end(), found.begin(), found.end());
    }
    return beats;
}

}  // namespace lumelo::testing
