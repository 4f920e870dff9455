#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "EngineHarness.h"

namespace lumelo::testing {
namespace {

using Kind = DriverCommand::Kind;
using Lines = std::vector<std::string>;

double maxLevel(const std::vector<std::pair<double, double>>& samples) {
    double best = 0;
    for (const auto& [timeS, level] : samples) {
        best = std::max(best, level);
    }
    return best;
}

TEST(EffectRunner, TurningOffGlidesDarkThenSwitchesTheBacklightOff) {
    EngineHarness h;
    h.store.setValue("effect", std::string("breathe"));
    GlowEngine& engine = h.make();
    engine.start();
    h.scheduler.advanceTo(1.0);  // in the middle of the glide down
    const auto from = h.commands.size();

    engine.setOn(false);
    h.scheduler.advanceBy(10);
    EXPECT_EQ(h.lines(from),
              (Lines{"1.000 hold()", "1.000 fade(towardLit: false, duration: 0.6000)",
                     "1.600 setEnabled(false)", "1.600 restoreSystemBehavior()"}));
    EXPECT_EQ(engine.liveLevel(), 0.0);
    EXPECT_EQ(h.level(), 1.0);  // heading toward lit behind the switched-off backlight

    // Off again with the backlight already off: nothing at all.
    engine.setOn(true);
    engine.setOn(false);
    const auto after = h.commands.size();
    engine.start();
    h.scheduler.advanceBy(5);
    EXPECT_EQ(h.commands.size(), after);
}

TEST(EffectRunner, TurningOnStartsFromDark) {
    EngineHarness h;
    GlowEngine& engine = h.make(false);
    engine.start();
    h.scheduler.advanceTo(1.0);
    EXPECT_TRUE(h.commands.empty());  // off with the backlight off: untouched

    engine.setOn(true);
    h.scheduler.advanceTo(3.0);
    EXPECT_EQ(h.lines(),
              (Lines{"1.000 fade(towardLit: false, duration: 0.0010)", "1.060 setEnabled(true)",
                     "1.060 fade(towardLit: true, duration: 0.6000)"}));
    EXPECT_EQ(engine.liveLevel(), 1.0);
}

TEST(EffectRunner, KeyframeEffectsFollowTheirProgramsAtEachSpeed) {
    struct Case {
        GlowEffect effect;
        double speed;
        double brightness;
    };
    const Case cases[] = {{GlowEffect::breathe, 1.0, 1.0},   {GlowEffect::breathe, 2.0, 1.0},
                          {GlowEffect::pulse, 0.5, 0.8},     {GlowEffect::pulse, 2.0, 1.0},
                          {GlowEffect::heartbeat, 1.0, 1.0}, {GlowEffect::beacon, 1.5, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << toString(c.effect) << " at speed " << c.speed
                                          << ", brightness " << c.brightness);
        EngineHarness h;
        h.store.setValue("effect", std::string(toString(c.effect)));
        h.store.setValue("speed", c.speed);
        h.store.setValue("brightness", c.brightness);
        GlowEngine& engine = h.make();
        engine.start();

        // Skip the first cycle (it starts from the driver's 1.0), then watch
        // four: the light swings between the program's extremes times the
        // brightness, once per cycle length divided by the speed.
        const auto program = glow_effect::cycle(c.effect);
        double cycleS = 0;
        double top = 0;
        double bottom = 1;
        for (const GlowStep& step : program) {
            cycleS += (step.moveS + step.holdS) / c.speed;
            top = std::max(top, step.level * c.brightness);
            bottom = std::min(bottom, step.level * c.brightness);
        }
        h.scheduler.advanceTo(cycleS);
        const auto samples = h.sample(4 * cycleS, 0.002);
        EXPECT_NEAR(maxLevel(samples), top, 0.02);
        double lowest = 1;
        for (const auto& sample : samples) {
            lowest = std::min(lowest, sample.second);
        }
        EXPECT_NEAR(lowest, bottom, 0.02);

        // Rising through the middle: once per cycle, twice for the heartbeat.
        const double middle = (top + bottom) / 2;
        std::vector<double> risesS;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            if (samples[i - 1].second < middle && samples[i].second >= middle) {
                risesS.push_back(samples[i].first);
            }
        }
        const std::size_t perCycle = c.effect == GlowEffect::heartbeat ? 2 : 1;
        ASSERT_GE(risesS.size(), 3 * perCycle + 1);
        const double measuredS = (risesS[3 * perCycle] - risesS[0]) / 3;
        EXPECT_NEAR(measuredS, cycleS, 0.01 * program.size());
    }
}

TEST(EffectRunner, BreatheAtDoubleSpeedCommandByCommand) {
    EngineHarness h;
    h.store.setValue("effect", std::string("breathe"));
    h.store.setValue("speed", 2.0);
    GlowEngine& engine = h.make();
    engine.start();
    h.scheduler.advanceTo(3.5);
    const Lines lines = h.lines();
    // Already at 1.0: hold; rest 0.25 s; four sub-steps down over 1.3 s, the
    // last freeze at the bottom; rest 0.45 s; one full fade up over 1.3 s.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "0.000 hold()");
    EXPECT_EQ(lines[1].substr(0, 32), "0.250 fade(towardLit: false, dur");
    EXPECT_EQ(lines[2].substr(0, 11), "0.580 fade(");
    EXPECT_EQ(lines[3].substr(0, 11), "0.900 fade(");
    EXPECT_EQ(lines[4].substr(0, 11), "1.230 fade(");
    EXPECT_EQ(lines[5], "1.550 hold()");
    EXPECT_EQ(lines[6], "2.000 fade(towardLit: true, duration: 1.3000)");
    EXPECT_NEAR(h.level(), 1.0, 1e-9);
}

TEST(EffectRunner, SteadyFollowsBrightnessChanges) {
    EngineHarness h;
    GlowEngine& engine = h.make();
    engine.start();
    h.scheduler.advanceTo(1.0);
    EXPECT_EQ(h.lines(), (Lines{"0.000 hold()"}));  // already at 1.0; then only polls

    engine.setBrightness(0.5);
    h.scheduler.advanceTo(1.03);  // seen at the next 30 ms poll
    const auto glide = h.only(Kind::fade);
    ASSERT_EQ(glide.size(), 1u);
    const double startS = glide[0].timeS;
    EXPECT_LE(startS, 1.03 + 1e-9);
    h.scheduler.advanceTo(startS + 0.45);
    EXPECT_NEAR(h.level(), 0.5, 0.01);
    // 0.2 + 0.5 × 0.5 = 0.45 s in four sub-steps, then nothing more.
    h.scheduler.advanceTo(5.0);
    EXPECT_EQ(h.only(Kind::fade).size() + h.only(Kind::hold).size(), 1u + 4u + 1u);

    // A new brightness during a glide aborts it and the next one takes over.
    // (Glides to an end of the range are single fades and are not watched.)
    engine.setBrightness(0.9);
    h.scheduler.advanceTo(5.2);
    const auto before = h.commands.size();
    engine.setBrightness(0.2);
    h.scheduler.advanceTo(5.21);
    ASSERT_GT(h.commands.size(), before);
    EXPECT_EQ(h.commands[before].kind, Kind::hold);
    h.scheduler.advanceTo(7.0);
    EXPECT_NEAR(h.level(), 0.2, 0.01);
}

TEST(EffectRunner, MusicFlashesOnBeatsAndRestsByLoudness) {
    EngineHarness h;
    h.store.setValue("effect", std::string("music"));
    GlowEngine& engine = h.make();
    engine.setMusicLoudness(0.5);
    engine.start();
    h.scheduler.advanceTo(1.0);
    EXPECT_NEAR(h.level(), 0.23, 0.01);  // 0.06 + 0.34 × 0.5

    struct Case {
        double strength, flash;
    };
    for (const Case c : {Case{0.9, 0.9}, Case{0.1, 0.43}}) {
        SCOPED_TRACE(c.strength);
        engine.registerBeat(c.strength);
        const auto around = h.sample(0.1);
        EXPECT_NEAR(maxLevel(around), c.flash, 0.03);
        h.scheduler.advanceBy(0.5);
        EXPECT_NEAR(h.level(), 0.23, 0.01);
        h.scheduler.advanceBy(0.5);
    }

    // Speed has no say in the music effect; loudness moves the rest level.
    engine.setSpeed(2);
    engine.setMusicLoudness(1);
    h.scheduler.advanceBy(0.5);
    EXPECT_NEAR(h.level(), 0.40, 0.01);
}

TEST(EffectRunner, MusicReapproachesTheRestLevelBeyondItsTolerance) {
    // At brightness 0.2 the rest level is followed to within 0.01; above 0.25,
    // to within 4 % of the brightness.
    struct Case {
        double brightness, restShift;
        bool follows;
    };
    for (const Case c : {Case{0.2, 0.015, true}, Case{0.2, 0.008, false}, Case{1.0, 0.05, true},
                         Case{1.0, 0.03, false}}) {
        SCOPED_TRACE(::testing::Message() << c.brightness << " shifted by " << c.restShift);
        EngineHarness h;
        h.store.setValue("effect", std::string("music"));
        h.store.setValue("brightness", c.brightness);
        GlowEngine& engine = h.make();
        engine.start();
        h.scheduler.advanceTo(1.0);
        const double rest = c.brightness * 0.06;
        ASSERT_NEAR(h.level(), rest, 0.002);

        const auto before = h.commands.size();
        engine.setMusicLoudness(c.restShift / (c.brightness * 0.34));
        h.scheduler.advanceTo(2.0);
        EXPECT_EQ(h.commands.size() > before, c.follows);
        EXPECT_NEAR(h.level(), c.follows ? rest + c.restShift : rest, 0.004);
    }
}

TEST(EffectRunner, AgentsPatternsAndSwitching) {
    EngineHarness h;
    h.store.setValue("effect", std::string("agents"));
    GlowEngine& engine = h.make();
    engine.start();
    h.scheduler.advanceTo(1.0);
    EXPECT_EQ(h.level(), 1.0);  // idle: steady at the brightness

    // Working: a 2 s breathe between 20 % and 100 %.
    engine.setAgentActivity(AgentActivity::working);
    h.scheduler.advanceTo(1.03);  // the idle poll notices
    const double passS = 1.03;
    h.scheduler.advanceTo(passS + 0.2 + 0.8);
    EXPECT_NEAR(h.level(), 0.2, 0.02);
    h.scheduler.advanceTo(passS + 2.0 + 0.018);
    EXPECT_NEAR(h.level(), 1.0, 1e-9);
    h.scheduler.advanceTo(passS + 3.0);
    EXPECT_NEAR(h.level(), 0.2, 0.02);

    // Needs you: a fast blink, whatever the speed, picked up within a pass.
    engine.setSpeed(2);
    engine.setAgentActivity(AgentActivity::needsYou);
    h.scheduler.advanceTo(6.0);
    auto samples = h.sample(1.28, 0.005);
    std::vector<double> risesS;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1].second < 0.5 && samples[i].second >= 0.5) {
            risesS.push_back(samples[i].first);
        }
    }
    ASSERT_EQ(risesS.size(), 2u);
    EXPECT_NEAR(risesS[1] - risesS[0], 0.64, 0.011);
    EXPECT_NEAR(maxLevel(samples), 1.0, 1e-9);

    // Back to idle: steady again within one blink.
    engine.setAgentActivity(AgentActivity::idle);
    h.scheduler.advanceBy(0.64 + 0.6 + 0.1);
    EXPECT_NEAR(h.level(), 1.0, 1e-9);
    const auto settled = h.commands.size();
    h.scheduler.advanceBy(3);
    EXPECT_EQ(h.commands.size(), settled);

    // Working to idle mid-breathe: the pass ends within the next poll.
    engine.setAgentActivity(AgentActivity::working);
    h.scheduler.advanceBy(0.6);
    engine.setAgentActivity(AgentActivity::idle);
    h.scheduler.advanceBy(0.03);
    EXPECT_EQ(h.commands.back().kind, Kind::fade);  // the steady glide has begun
}

TEST(EffectRunner, ScreenSleepStopsSilentlyAndWakeResumesAfterADelay) {
    EngineHarness h;
    h.store.setValue("effect", std::string("pulse"));
    GlowEngine& engine = h.make();
    engine.start();
    h.scheduler.advanceTo(2.0);
    const auto from = h.commands.size();

    engine.displayWillSleep();
    h.scheduler.advanceTo(12.0);
    EXPECT_EQ(h.lines(from), (Lines{"2.000 displayDidChange(isAwake: false)"}));
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
    const double levelAsleep = h.level();

    engine.displayDidWake();
    h.scheduler.advanceTo(13.499);
    EXPECT_EQ(h.lines(from), (Lines{"2.000 displayDidChange(isAwake: false)",
                                    "12.000 displayDidChange(isAwake: true)"}));
    h.scheduler.advanceTo(13.5);
    ASSERT_EQ(h.commands.size(), from + 3);
    EXPECT_NEAR(h.commands.back().timeS, 13.5, 1e-9);
    // The effect picks up from where the light is.
    EXPECT_NEAR(h.level(), levelAsleep, 1e-9);
    h.scheduler.advanceTo(20.0);
    EXPECT_GT(h.commands.size(), from + 10);
}

TEST(EffectRunner, WakeThenSleepWithinTheDelayStaysAsleep) {
    EngineHarness h;
    GlowEngine& engine = h.make();
    engine.displayDidWake();
    h.scheduler.advanceTo(1.0);
    engine.displayWillSleep();
    h.scheduler.advanceTo(5.0);
    EXPECT_EQ(h.lines(), (Lines{"0.000 displayDidChange(isAwake: true)",
                                "1.000 displayDidChange(isAwake: false)"}));
}

TEST(EffectRunner, ShutdownHandsTheLightBack) {
    EngineHarness h;
    h.store.setValue("effect", std::string("breathe"));
    GlowEngine& engine = h.make();
    engine.start();
    h.scheduler.advanceTo(2.0);  // mid-glide
    const auto from = h.commands.size();

    engine.shutdown();
    h.scheduler.advanceTo(5.0);
    // No runner takes a last step after the hand-back.
    EXPECT_EQ(h.lines(from), (Lines{"2.000 restoreSystemBehavior()"}));
    EXPECT_EQ(h.level(), 1.0);

    EngineHarness dark;
    GlowEngine& off = dark.make(false);
    off.start();
    dark.scheduler.advanceTo(1.0);
    off.shutdown();
    dark.scheduler.advanceTo(2.0);
    EXPECT_TRUE(dark.commands.empty());
}

TEST(EffectRunner, EngineGoingAwayMidEffectLeavesNothingBehind) {
    for (GlowEffect effect : glow_effect::allCases) {
        EngineHarness h;
        h.store.setValue("effect", std::string(toString(effect)));
        GlowEngine& engine = h.make();
        engine.start();
        h.scheduler.advanceTo(0.7);
        engine.setOn(false);  // a retiring runner and a new one, both pending
        h.engine.reset();
        EXPECT_EQ(h.scheduler.pendingCount(), 0u) << toString(effect);
        h.scheduler.advanceBy(10);
    }
}

TEST(EffectRunner, AMinuteOfEveryEffectStaysInRange) {
    for (GlowEffect effect : glow_effect::allCases) {
        SCOPED_TRACE(toString(effect));
        EngineHarness h;
        h.store.setValue("effect", std::string(toString(effect)));
        h.store.setValue("brightness", 0.7);
        GlowEngine& engine = h.make();
        engine.start();
        for (int tick = 0; tick < 600; ++tick) {
            if (tick % 5 == 0) {
                engine.registerBeat(0.3 + 0.1 * (tick % 7));
                engine.setMusicLoudness((tick % 11) / 10.0);
            }
            if (tick % 100 == 0) {
                engine.setAgentActivity(static_cast<AgentActivity>((tick / 100) % 3));
            }
            h.scheduler.advanceBy(0.1);
            ASSERT_GE(engine.liveLevel(), 0.0);
            // After the first cycle, which starts at the driver's 1.0. Short
            // glides may overshoot by what a fast fade covers in one 10 ms poll.
            if (tick >= 70) {
                ASSERT_LE(engine.liveLevel(), 0.7 + 0.1);
            }
        }
        EXPECT_FALSE(h.commands.empty());
    }
}

}  // namespace
}  // namespace lumelo::testing
