#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

#include "EngineHarness.h"
#include "lumelo/light/FlashLimiter.h"

namespace lumelo::testing {
namespace {

using Samples = std::vector<std::pair<double, double>>;

// Flashes counted the long way round, apart from the code under test: the
// turning points of the sampled level (an extreme turns once the level comes
// back from it by 0.10), each swing between two of them that spans 0.10 or
// more with its darker end below 0.80, timed where the light leaves its
// first turning point (the last sample still within a millionth of it or heading back to it).
struct Counted {
    std::vector<double> startsS;
    int mostInOneSecond = 0;
};

Counted countIndependently(const Samples& samples) {
    struct Turn {
        std::size_t at;        // the sample of the extreme
        std::size_t turnedAt;  // the sample that made it a turning point
    };
    std::vector<Turn> turns;
    std::size_t lowest = 0;
    std::size_t highest = 0;
    std::size_t extreme = 0;
    int way = 0;
    auto level = [&](std::size_t i) { return samples[i].second; };
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (way == 0) {
            lowest = level(i) < level(lowest) ? i : lowest;
            highest = level(i) > level(highest) ? i : highest;
            if (level(highest) - level(lowest) >= 0.10) {
                way = highest == i ? 1 : -1;
                turns.push_back({way > 0 ? lowest : highest, i});
                extreme = i;
            }
            continue;
        }
        if ((way > 0 && level(i) > level(extreme)) || (way < 0 && level(i) < level(extreme))) {
            extreme = i;
        }
        if (way * (level(extreme) - level(i)) >= 0.10) {
            turns.push_back({extreme, i});
            way = -way;
            extreme = i;
        }
    }
    if (way != 0) {
        turns.push_back({extreme, samples.size()});
    }
    Counted out;
    for (std::size_t k = 0; k + 1 < turns.size(); ++k) {
        const double from = level(turns[k].at);
        const double to = level(turns[k + 1].at);
        if (std::abs(to - from) < 0.10 || std::min(from, to) >= 0.80) {
            continue;
        }
        // Where the light sets off: the last sample, before the level turned
        // away from the extreme for good, still at it or heading back to it.
        std::size_t left = turns[k].at;
        const double back = from > to ? 1 : -1;
        for (std::size_t j = turns[k].at + 1; j < turns[k].turnedAt; ++j) {
            if (std::abs(level(j) - from) <= 1e-6 || back * (level(j) - level(j - 1)) > 1e-6) {
                left = j;
            }
        }
        out.startsS.push_back(samples[left].first);
    }
    for (double first : out.startsS) {
        const auto inSecond = std::count_if(out.startsS.begin(), out.startsS.end(), [&](double s) {
            return s >= first && s < first + 1.0 - 1e-9;
        });
        out.mostInOneSecond = std::max(out.mostInOneSecond, static_cast<int>(inSecond));
    }
    return out;
}

enum class Cap { none, usual, reduced };

struct Played {
    Samples samples;
    // Every swing the limiter saw, as it saw it.
    std::vector<Swing> limiterSwings;
    int limiterMost = 0;
    int limiterCount = 0;
};

struct Setup {
    GlowEffect effect = GlowEffect::steady;
    double speed = 1;
    double brightness = 1;
    std::optional<AgentActivity> activity;
    std::vector<double> beatsS;
    double seconds = 14;
    // The candle's flicker.
    std::uint64_t seed = 7;
};

Played play(const Setup& setup, Cap cap) {
    EngineHarness h;
    h.store.setValue("effect", std::string(toString(setup.effect)));
    h.store.setValue("speed", setup.speed);
    h.store.setValue("brightness", setup.brightness);
    h.store.setValue("reduceFlashing", cap == Cap::reduced);
    GlowEngine& engine = h.make();
    engine.random().seed(setup.seed);
    if (cap == Cap::none) {
        engine.flashLimiter().setMaxSwings(1000);
    }
    if (setup.activity) {
        engine.setAgentActivity(*setup.activity);
    }
    for (double beatS : setup.beatsS) {
        h.scheduler.schedule(beatS, [&engine] { engine.registerBeat(1.0); });
    }
    engine.start();
    Played run;
    for (int i = 0; i * 0.005 <= setup.seconds + 1e-9; ++i) {
        h.scheduler.advanceTo(i * 0.005);
        run.samples.emplace_back(h.scheduler.now(), engine.liveLevel());
        for (const Swing& swing : engine.flashLimiter().recentSwings()) {
            if (std::none_of(run.limiterSwings.begin(), run.limiterSwings.end(),
                             [&](const Swing& known) { return known.startS == swing.startS; })) {
                run.limiterSwings.push_back(swing);
            }
        }
    }
    run.limiterMost = engine.flashLimiter().mostInOneSecond();
    run.limiterCount = engine.flashLimiter().swingCount();
    return run;
}

std::vector<double> beatTrain(double gapS, double fromS = 1.0, double toS = 13.0) {
    std::vector<double> out;
    for (double t = fromS; t < toS; t += gapS) {
        out.push_back(t);
    }
    return out;
}

struct Case {
    std::string name;
    Setup setup;
    // Plays exactly as without a limiter.
    bool unchanged = false;
};

std::vector<Case> everyCase() {
    std::vector<Case> cases;
    for (double brightness : {1.0, 0.5}) {
        for (GlowEffect effect : {GlowEffect::steady, GlowEffect::breathe, GlowEffect::pulse,
                                  GlowEffect::heartbeat, GlowEffect::candle, GlowEffect::beacon}) {
            for (double speed : {0.5, 1.0, 2.0}) {
                std::ostringstream name;
                name << toString(effect) << " speed " << speed << " brightness " << brightness;
                const bool unchanged =
                    effect != GlowEffect::candle && effect != GlowEffect::heartbeat;
                cases.push_back({name.str(), {effect, speed, brightness}, unchanged});
                // A few more flickers of the candle.
                for (std::uint64_t seed : {1, 4, 11, 23}) {
                    if (effect == GlowEffect::candle) {
                        Setup setup{effect, speed, brightness};
                        setup.seed = seed;
                        cases.push_back({name.str() + " seed " + std::to_string(seed), setup});
                    }
                }
            }
        }
        for (AgentActivity activity : {AgentActivity::working, AgentActivity::needsYou}) {
            for (double speed : {0.5, 1.0, 2.0}) {
                std::ostringstream name;
                name << "agents " << toString(activity) << " speed " << speed << " brightness "
                     << brightness;
                cases.push_back(
                    {name.str(), {GlowEffect::agents, speed, brightness, activity}, false});
            }
        }
        for (int bpm = 60; bpm <= 200; bpm += 10) {
            for (int perBeat : {1, 2}) {
                std::ostringstream name;
                name << "music " << bpm << " BPM " << (perBeat == 1 ? "quarters" : "eighths")
                     << " brightness " << brightness;
                const double gapS = 60.0 / bpm / perBeat;
                cases.push_back({name.str(),
                                 {GlowEffect::music, 1, brightness, {}, beatTrain(gapS)},
                                 perBeat == 1 && bpm <= 174});
            }
        }
        cases.push_back({"music 174 BPM quarters brightness " + std::to_string(brightness),
                         {GlowEffect::music, 1, brightness, {}, beatTrain(60.0 / 174)},
                         true});
        cases.push_back({"music every 0.2 s brightness " + std::to_string(brightness),
                         {GlowEffect::music, 1, brightness, {}, beatTrain(0.2)},
                         false});
    }
    return cases;
}

// The level just before `timeS` and the highest after it, until `untilS`.
struct Rise {
    double from = 0;
    double peak = 0;
    double peakS = 0;
};

Rise riseAfter(const Samples& samples, double timeS, double untilS) {
    Rise rise;
    for (const auto& [t, level] : samples) {
        if (t <= timeS) {
            rise.from = level;
            rise.peak = level;
            rise.peakS = t;
        } else if (t <= untilS && level > rise.peak) {
            rise.peak = level;
            rise.peakS = t;
        }
    }
    return rise;
}

TEST(FlashLimiter, NoEffectFlashesMoreThanThreeTimesASecond) {
    for (const Case& c : everyCase()) {
        SCOPED_TRACE(c.name);
        const Played before = play(c.setup, Cap::none);
        const Played usual = play(c.setup, Cap::usual);
        const Played reduced = play(c.setup, Cap::reduced);
        const Counted counted = countIndependently(usual.samples);
        const Counted countedReduced = countIndependently(reduced.samples);

        EXPECT_LE(counted.mostInOneSecond, 6);
        EXPECT_LE(countedReduced.mostInOneSecond, 2);
        // The limiter sees the swings the light makes, each when it starts:
        // it looks when a movement begins or ends; the samples show a held
        // light leaving up to 18 ms later (the driver's latency), on a 5 ms
        // grid. The trace may end in the middle of a swing it has not looked
        // at yet.
        for (const auto& [played, independent] :
             {std::pair{&usual, &counted}, std::pair{&reduced, &countedReduced}}) {
            const auto& seen = played->limiterSwings;
            ASSERT_NEAR(seen.size(), independent->startsS.size(), 1);
            for (std::size_t i = 0; i < std::min(seen.size(), independent->startsS.size()); ++i) {
                const double lateS = independent->startsS[i] - seen[i].startS;
                EXPECT_TRUE(lateS > -0.001 && lateS < 0.024) << "swing " << i << ": " << lateS;
            }
            EXPECT_LE(played->limiterMost, played == &usual ? 6 : 2);
            EXPECT_EQ(played->limiterCount, static_cast<int>(seen.size()));
        }
        if (c.unchanged) {
            EXPECT_TRUE(usual.samples == before.samples) << "changed where the cap does not bind";
        }

        // Each beat shows. (Eighths above 150 BPM come faster than the
        // analyzer ever reports beats, 0.2 s apart at the closest: there
        // only the cap is asked for.)
        const auto& beats = c.setup.beatsS;
        const bool analyzable = beats.size() > 1 && beats[1] - beats[0] >= 0.2 - 1e-9;
        for (std::size_t i = 0; analyzable && i < beats.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "beat at " << beats[i]);
            const double untilS =
                std::min(i + 1 < beats.size() ? beats[i + 1] : 14.0, beats[i] + 0.5);
            const Rise today = riseAfter(before.samples, beats[i], untilS);
            const Rise now = riseAfter(usual.samples, beats[i], untilS);
            const Rise gentle = riseAfter(reduced.samples, beats[i], untilS);
            // Dim, never dropped.
            EXPECT_GE(now.peak - now.from, 0.03);
            EXPECT_GE(gentle.peak - gentle.from, 0.03);
            EXPECT_LT(gentle.peak - gentle.from, 0.10) << "a swell, not a flash";
            if (now.peak - now.from >= 0.10) {
                // Let through: a flash at the time of today's.
                EXPECT_NEAR(now.peakS, today.peakS, 0.011);
            } else {
                EXPECT_LT(now.peak - now.from, 0.08) << "a shallow pulse";
            }
        }
    }
}

TEST(FlashLimiter, AFastCandleKeepsFlickering) {
    for (double brightness : {1.0, 0.5}) {
        SCOPED_TRACE(::testing::Message() << "brightness " << brightness);
        const Played played = play({GlowEffect::candle, 2, brightness}, Cap::usual);
        // Nearly every half second the flame moves, if by less. (Held at
        // the edge of what it may move, it can rest a moment.)
        int moving = 0;
        int windows = 0;
        for (double fromS = 1; fromS < 13.5; fromS += 0.5, ++windows) {
            double low = 1;
            double high = 0;
            for (const auto& [t, level] : played.samples) {
                if (t >= fromS && t < fromS + 0.5) {
                    low = std::min(low, level);
                    high = std::max(high, level);
                }
            }
            moving += high - low >= 0.03 ? 1 : 0;
        }
        EXPECT_GE(moving, windows * 9 / 10);
    }
}

TEST(SwingCounter, CountsWhatTheDefinitionCounts) {
    struct Row {
        const char* what;
        std::vector<std::pair<double, double>> path;
        std::vector<double> startsS;
    };
    const Row rows[] = {
        {"a swing of 0.11 counts", {{0, 0.5}, {1, 0.61}, {2, 0.5}}, {0, 1}},
        {"one of 0.09 does not", {{0, 0.5}, {1, 0.59}, {2, 0.5}}, {}},
        {"nor one above 0.80 at both ends", {{0, 0.85}, {1, 1.0}, {2, 0.82}}, {}},
        {"a wiggle inside the hysteresis turns no point",
         {{0, 0.2}, {1, 0.6}, {2, 0.52}, {3, 0.58}, {4, 0.3}},
         {0, 3}},
        {"it starts when the light sets off, not when it arrived",
         {{0, 0.2}, {1, 0.9}, {5, 0.9}, {6, 0.2}},
         {0, 5}},
        {"a shallow dip first: from where it heads off for good",
         {{0, 0.2}, {1, 0.9}, {2, 0.84}, {3, 0.88}, {7, 0.88}, {8, 0.3}},
         {0, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SwingCounter counter;
        for (const auto& [timeS, level] : row.path) {
            counter.add(timeS, level);
        }
        std::vector<double> starts;
        for (const Swing& swing : counter.swings()) {
            starts.push_back(swing.startS);
        }
        EXPECT_EQ(starts, row.startsS);
    }
}

TEST(FlashLimiter, AMovementOverTheCapBecomesAShallowOne) {
    FlashLimiter limiter;
    // Six swings in half a second: full up to here.
    double level = 0.1;
    for (int i = 0; i < 6; ++i) {
        const double to = i % 2 == 0 ? 0.9 : 0.1;
        ASSERT_EQ(limiter.allow(i * 0.1, level, to, 0.05), to);
        level = to;
    }
    limiter.observe(0.6, level);
    const double shallow = limiter.allow(0.7, level, 0.9, 0.05);
    EXPECT_GT(shallow - level, 0.03);
    EXPECT_LT(shallow - level, 0.08);
    // A second after the first swing there is room again.
    limiter.observe(1.05, shallow);
    EXPECT_EQ(limiter.allow(1.1, shallow, 0.1, 0.05), 0.1);

    limiter.setMaxSwings(FlashLimiter::reducedMaxSwings);
    limiter.observe(1.2, 0.1);
    const double reduced = limiter.allow(1.3, 0.1, 0.9, 0.05);
    EXPECT_LT(reduced - 0.1, 0.08);
}

TEST(FlashLimiter, ReduceFlashingIsTheUsersSwitchOrTheDesktops) {
    EngineHarness h;
    GlowEngine& engine = h.make();
    EXPECT_FALSE(engine.flashingReduced());
    EXPECT_EQ(engine.flashLimiter().maxSwings(), 6);

    engine.setDesktopReducesMotion(true);
    EXPECT_TRUE(engine.flashingReduced());
    EXPECT_EQ(engine.flashLimiter().maxSwings(), 2);
    EXPECT_FALSE(h.store.value("reduceFlashing")) << "the desktop's wish is not saved";

    engine.setReduceFlashing(true);
    engine.setDesktopReducesMotion(false);
    EXPECT_EQ(h.store.boolValue("reduceFlashing"), true);
    EXPECT_EQ(engine.flashLimiter().maxSwings(), 2);
    engine.setReduceFlashing(false);
    EXPECT_EQ(engine.flashLimiter().maxSwings(), 6);

    h.store.setValue("reduceFlashing", true);
    EXPECT_TRUE(h.make().flashingReduced()) << "restored at start";
}

}  // namespace
}  // namespace lumelo::testing
