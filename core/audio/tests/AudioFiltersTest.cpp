/*
 * Checks the filter building blocks against independently computed numbers. Biquad coefficients
 * are compared with reference values to a relative 1e-12, and Biquad gains are measured by running
 * sines through the sections. The tests also check the one-pole PowerEnvelope's coefficient and
 * step response, and how LoudnessFollower's level moves after a drop in power.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "lumelo/audio/Biquad.h"
#include "lumelo/audio/LoudnessFollower.h"
#include "lumelo/audio/PowerEnvelope.h"

namespace lumelo {
namespace {

// Reference coefficients computed separately from the cookbook formulas.
struct CoefficientRow {
    const char* name;
    Biquad section;
    Biquad::Coefficients expected;
};

TEST(Biquad, CoefficientsMatchTheCookbook) {
    // A q of 1/sqrt(2) gives the maximally flat Butterworth low-pass.
    const double butterworth = 1 / std::numbers::sqrt2;
    const CoefficientRow rows[] = {
        {"low-pass 150 Hz at 48 kHz",
         Biquad::lowPass(150, 48000, butterworth),
         {9.506002944925e-05, 1.901200588985e-04, 9.506002944925e-05, -1.972233729195e+00,
          9.726139693131e-01}},
        {"band-pass 250 Hz at 48 kHz",
         Biquad::bandPass(250, 48000, 0.9),
         {1.785275393728e-02, 0, -1.785275393728e-02, -1.963242784254e+00, 9.642944921254e-01}},
        {"low-pass 150 Hz at 44.1 kHz",
         Biquad::lowPass(150, 44100, butterworth),
         {1.124799593294e-04, 2.249599186587e-04, 1.124799593294e-04, -1.969778555826e+00,
          9.702284756635e-01}},
        {"band-pass 250 Hz at 44.1 kHz",
         Biquad::bandPass(250, 44100, 0.9),
         {1.940031123622e-02, 0, -1.940031123622e-02, -1.959955411816e+00, 9.611993775276e-01}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto& c = row.section.coefficients();
        const auto& e = row.expected;
        // The tolerance is relative, so for the band-pass b1 of 0 it is zero, and b1 must come out
        // exactly 0.
        EXPECT_NEAR(c.b0, e.b0, 1e-12 * std::abs(e.b0));
        EXPECT_NEAR(c.b1, e.b1, 1e-12 * std::abs(e.b1));
        EXPECT_NEAR(c.b2, e.b2, 1e-12 * std::abs(e.b2));
        EXPECT_NEAR(c.a1, e.a1, 1e-12 * std::abs(e.a1));
        EXPECT_NEAR(c.a2, e.a2, 1e-12 * std::abs(e.a2));
    }
}

// Steady-state peak amplitude of the section's answer to a unit sine.
double gainAt(Biquad section, double frequencyHz, double rateHz) {
    // One second lets the start-up transient die away. Four periods plus 8 samples are then
    // measured, so the sampled peak lands close to the true one: at 150 Hz and 48 kHz that is 320
    // * 4 + 8 = 1288 samples.
    const int settle = static_cast<int>(rateHz);  // one second
    const int measure = static_cast<int>(rateHz / frequencyHz) * 4 + 8;
    double peak = 0;
    for (int i = 0; i < settle + measure; ++i) {
        // section is a copy taken by value, so each measurement starts from the row's fresh state
        // and leaves the row unchanged.
        const double y = section.process(std::sin(2 * std::numbers::pi * frequencyHz * i / rateHz));
        if (i >= settle) {
            peak = std::max(peak, std::abs(y));
        }
    }
    return peak;
}

TEST(Biquad, FrequencyResponse) {
    const double rate = 48000;
    const auto lowPass = Biquad::lowPass(150, rate, 1 / std::numbers::sqrt2);
    const auto bandPass = Biquad::bandPass(250, rate, 0.9);
    // Gains from |H(e^jw)| of the reference coefficients.
    struct Row {
        const char* name;
        Biquad section;
        double frequencyHz;
        double gain;
    } const rows[] = {
        {"low-pass passes 20 Hz", lowPass, 20, 1.0},
        {"low-pass is 3 dB down at its cutoff", lowPass, 150, 1 / std::numbers::sqrt2},
        {"low-pass is 24 dB down two octaves up", lowPass, 600, 0.0623},
        {"band-pass peaks at 0 dB at its centre", bandPass, 250, 1.0},
        {"band-pass at 60 Hz", bandPass, 60, 0.2723},
        {"band-pass at 2 kHz", bandPass, 2000, 0.1389},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The 0.005 tolerance covers the error of reading the peak from discrete samples.
        EXPECT_NEAR(gainAt(row.section, row.frequencyHz, rate), row.gain, 0.005);
    }
}

TEST(PowerEnvelope, AlphaAndStepResponse) {
    struct Row {
        double tauS, rateHz, alpha;
    } const rows[] = {
        {0.015, 48000, 1.387924829092e-03}, {0.01, 48000, 2.081164700701e-03},
        {0.03, 48000, 6.942033737078e-04},  {0.015, 44100, 1.510573730670e-03},
        {0.01, 44100, 2.265004693080e-03},  {0.03, 44100, 7.555723100928e-04},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.tauS << " s at " << row.rateHz << " Hz");
        PowerEnvelope envelope(row.tauS, row.rateHz);
        EXPECT_NEAR(envelope.alpha(), row.alpha, 1e-12 * row.alpha);
        // Starting from zero, a one-pole smoother fed a unit step for tau * rate samples reaches 1
        // - 1/e, about 0.632.
        const int oneTau = static_cast<int>(std::lround(row.tauS * row.rateHz));
        for (int i = 0; i < oneTau; ++i) {
            envelope.update(1.0);
        }
        EXPECT_NEAR(envelope.value(), 1 - std::exp(-1.0), 1e-3);
    }
}

TEST(LoudnessFollower, FollowsThePeakThatFallsOneDecibelPerSecond) {
    const double hop = 0.01;
    LoudnessFollower follower(hop);
    EXPECT_EQ(follower.level(), 0);

    const double loud = 1e-2;
    // Five hundred hops of 0.01 s make five seconds of steady power, enough for the smoothed level
    // to reach the peak.
    for (int i = 0; i < 500; ++i) {
        follower.add(loud);
    }
    EXPECT_NEAR(follower.level(), 1.0, 1e-9) << "a steady level sits at its own peak";

    // 24 dB quieter: first below the 18 dB window, then lifted as the peak falls.
    const double quiet = loud * std::pow(10, -2.4);
    double lowest = 1;
    for (int i = 0; i < 300; ++i) {
        follower.add(quiet);
        lowest = std::min(lowest, follower.level());
    }
    // At 24 dB down, the quiet level is below the 18 dB window until the peak has fallen 6 dB,
    // which takes 6 seconds at 1 dB per second, so the level first reads 0.
    EXPECT_EQ(lowest, 0);
    for (int i = 300; i < 1000; ++i) {
        follower.add(quiet);
        EXPECT_GE(follower.level(), 0);
        EXPECT_LE(follower.level(), 1);
    }
    // Ten seconds after the drop, the peak has fallen 10 dB, so the quiet level sits 14 dB below
    // it: (18 - 14) / 18 = (10 - 6) / 18.
    EXPECT_NEAR(follower.level(), (10.0 - 6.0) / 18.0, 0.01) << "10 s after the drop";

    follower.add(1e-10);
    // A power of 1e-10 is below the follower's 1e-9 silence limit, so the level drops to 0 without
    // smoothing.
    EXPECT_EQ(follower.level(), 0) << "silence reads 0 at once";
}

}  // namespace
}  // namespace lumelo
