/*
 * Tests the effect catalog and the spring curve used to time fades. Each effect's enum value is
 * its index in allCases, and its id, title, symbol and blurb are fixed texts. cycle returns the
 * steps an effect repeats, each with a target level, a move time and a hold time. Candle alone
 * draws a fresh program from a random source on each call. spring::progress and its inverse
 * timeForProgress map a time in [0, 1] to how far a fade has come.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lumelo/light/GlowEffect.h"
#include "lumelo/light/Spring.h"

namespace lumelo {
namespace {

using namespace glow_effect;

TEST(GlowEffect, CatalogInOrderWithItsTexts) {
    struct Row {
        std::string_view id, title, symbol, blurb;
        // animated is false only for steady, and speed is false for steady and music.
        bool animated, speed;
    };
    const Row rows[] = {
        {"steady", "Steady", "sun.max.fill", "Constant glow", false, false},
        {"breathe", "Breathe", "wind", "Slow fades", true, true},
        {"pulse", "Pulse", "waveform.path", "Even rhythm", true, true},
        {"heartbeat", "Heartbeat", "heart.fill", "Lub-dub, rest", true, true},
        {"candle", "Candle", "flame.fill", "Soft flicker", true, true},
        {"beacon", "Beacon", "light.beacon.max.fill", "Flash, then dark", true, true},
        {"music", "Music", "music.note", "To the beat", true, false},
        {"agents", "Agents", "terminal.fill", "Follows your agents", true, true},
    };
    ASSERT_EQ(allCases.size(), std::size(rows));
    for (std::size_t i = 0; i < allCases.size(); ++i) {
        const GlowEffect effect = allCases[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(static_cast<std::size_t>(effect), i);
        EXPECT_EQ(toString(effect), rows[i].id);
        EXPECT_EQ(glowEffectFromString(rows[i].id), effect);
        EXPECT_EQ(title(effect), rows[i].title);
        EXPECT_EQ(symbol(effect), rows[i].symbol);
        EXPECT_EQ(blurb(effect), rows[i].blurb);
        EXPECT_EQ(isAnimated(effect), rows[i].animated);
        EXPECT_EQ(usesSpeed(effect), rows[i].speed);
    }
}

TEST(GlowEffect, FromStringIsExact) {
    for (std::string_view text : {"Steady", "", "steady ", "sparkle"}) {
        EXPECT_FALSE(glowEffectFromString(text)) << text;
    }
}

TEST(GlowEffect, ProgramsAndCycleLengths) {
    // A cycle lasts the sum of every step's move and hold; for example, breathe is 2.6 + 0.5 + 2.6
    // + 0.9 = 6.6 s.
    auto cycleS = [](GlowEffect effect) {
        double total = 0;
        for (const GlowStep& step : cycle(effect)) {
            total += step.moveS + step.holdS;
        }
        return total;
    };
    EXPECT_EQ(cycle(GlowEffect::breathe),
              (std::vector<GlowStep>{{1.0, 2.6, 0.5}, {0.04, 2.6, 0.9}}));
    EXPECT_EQ(cycle(GlowEffect::steady), (std::vector<GlowStep>{{1.0, 0.4, 0}}));
    EXPECT_DOUBLE_EQ(cycleS(GlowEffect::breathe), 6.6);
    EXPECT_DOUBLE_EQ(cycleS(GlowEffect::pulse), 1.3);
    EXPECT_DOUBLE_EQ(cycleS(GlowEffect::heartbeat), 1.81);
    EXPECT_DOUBLE_EQ(cycleS(GlowEffect::beacon), 2.7);
    // Music and agents have no fixed program, so their cycles are empty.
    EXPECT_TRUE(cycle(GlowEffect::music).empty());
    EXPECT_TRUE(cycle(GlowEffect::agents).empty());
}

TEST(GlowEffect, CandleDrawsAFreshProgramInRange) {
    const auto first = cycle(GlowEffect::candle);
    const auto second = cycle(GlowEffect::candle);
    // Two unseeded draws are expected to differ. Every step stays within level 0.5 to 1, move 0.07
    // to 0.24 s and hold 0 to 0.1 s.
    EXPECT_NE(first, second);
    for (const auto& program : {first, second}) {
        ASSERT_EQ(program.size(), 8u);
        for (const GlowStep& step : program) {
            EXPECT_GE(step.level, 0.5);
            EXPECT_LE(step.level, 1.0);
            EXPECT_GE(step.moveS, 0.07);
            EXPECT_LE(step.moveS, 0.24);
            EXPECT_GE(step.holdS, 0);
            EXPECT_LE(step.holdS, 0.1);
        }
    }

    // Equal seeds give equal programs. Since a has already been drawn from, its next program
    // differs from the unseeded first one.
    GlowRandom a(42);
    GlowRandom b(42);
    EXPECT_EQ(cycle(GlowEffect::candle, a), cycle(GlowEffect::candle, b));
    EXPECT_NE(cycle(GlowEffect::candle, a), first);
    // Other programs ignore the source.
    EXPECT_EQ(cycle(GlowEffect::pulse, a), cycle(GlowEffect::pulse));
}

TEST(Spring, ResponseAndInverse) {
    // Times at or below 0 give 0 and times at or above 1 give 1. In between, the curve is 1 − (1 +
    // 6.51t)·e^(−6.51t), which is about 0.484 at t = 0.25.
    EXPECT_EQ(spring::progress(0), 0);
    EXPECT_EQ(spring::progress(-3), 0);
    EXPECT_EQ(spring::progress(1), 1);
    EXPECT_EQ(spring::progress(7), 1);
    EXPECT_NEAR(spring::progress(0.25), 1 - (1 + 6.51 * 0.25) * std::exp(-6.51 * 0.25), 1e-15);
    // Cut at 1: just below, the curve is short of the end.
    EXPECT_NEAR(spring::progress(0.999999), 0.989, 0.001);

    // timeForProgress inverts the curve, giving about 0.258 s for 0.5. Goals the curve does not
    // reach before its cut, such as 0.995, come back as 1.
    const double half = spring::timeForProgress(0.5);
    EXPECT_NEAR(half, 0.258, 0.001);
    EXPECT_NEAR(spring::progress(half), 0.5, 1e-9);
    EXPECT_NEAR(spring::timeForProgress(0.995), 1, 1e-9);
    EXPECT_EQ(spring::timeForProgress(0), 0);
    EXPECT_EQ(spring::timeForProgress(-1), 0);
    EXPECT_EQ(spring::timeForProgress(1), 1);
}

}  // namespace
}  // namespace lumelo
