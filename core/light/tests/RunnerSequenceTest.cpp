#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "EngineHarness.h"

// The runner waits for changes instead of polling for them. These scenarios
// pin down what it sends the driver: each was recorded from the polling
// runner (data/runner-sequences.txt) and the waiting runner must send the
// same commands in the same order, each no later than the poll that would
// have noticed the change and no earlier than the change itself allows.
//
// Set LUMELO_RECORD_SEQUENCES to a file name to write the sequences there
// instead of comparing them.

namespace lumelo::testing {
namespace {

using Action = std::function<void(GlowEngine&)>;

struct Event {
    double atS;
    Action action;
};

struct Scenario {
    const char* name;
    const char* effect;
    std::vector<Event> events;
    double endS = 8;
    double brightness = 1.0;
};

Action brightness(double value) {
    return [value](GlowEngine& e) { e.setBrightness(value); };
}
Action activity(AgentActivity value) {
    return [value](GlowEngine& e) { e.setAgentActivity(value); };
}
Action beat(double strength) {
    return [strength](GlowEngine& e) { e.registerBeat(strength); };
}
Action loudness(double value) {
    return [value](GlowEngine& e) { e.setMusicLoudness(value); };
}
const Action off = [](GlowEngine& e) { e.setOn(false); };
const Action on = [](GlowEngine& e) { e.setOn(true); };
const Action sleep = [](GlowEngine& e) { e.displayWillSleep(); };
const Action wake = [](GlowEngine& e) { e.displayDidWake(); };

// Changes land off the polls' 10 ms grid, as they do in life.
std::vector<Scenario> scenarios() {
    using enum AgentActivity;
    return {
        {"steady-brightness",
         "steady",
         {{1.013, brightness(0.5)},
          {2.507, brightness(0.52)},
          {3.021, brightness(0.9)},
          {3.177, brightness(0.2)},
          {5.004, brightness(0.21)}}},
        {"steady-off-on", "steady", {{1.013, off}, {2.517, on}, {4.031, brightness(0.4)}}},
        {"steady-sleep-wake", "steady", {{1.013, sleep}, {3.517, wake}, {6.011, brightness(0.6)}}},
        {"breathe-brightness", "breathe", {{1.013, brightness(0.3)}, {4.406, brightness(0.8)}}},
        {"breathe-off-on", "breathe", {{2.013, off}, {3.517, on}}},
        {"heartbeat-sleep-wake", "heartbeat", {{1.113, sleep}, {2.517, wake}}},
        {"candle-brightness", "candle", {{1.013, brightness(0.6)}}, 4},
        {"music-beats",
         "music",
         {{1.013, beat(0.9)},
          {1.204, beat(0.1)},
          {1.331, beat(0.7)},
          {2.517, beat(1.0)},
          {4.006, beat(0.5)}}},
        {"music-loudness",
         "music",
         {{1.013, loudness(0.5)},
          {2.017, loudness(0.52)},
          {3.003, loudness(1.0)},
          {4.201, loudness(0)}}},
        {"music-brightness",
         "music",
         {{1.013, brightness(0.2)}, {2.511, loudness(0.05)}, {3.7, brightness(1.0)}},
         6,
         0.5},
        {"music-off-on",
         "music",
         {{1.013, loudness(0.3)}, {2.017, off}, {3.503, on}, {4.9, beat(0.8)}}},
        {"music-sleep-wake",
         "music",
         {{1.013, sleep}, {1.5, beat(0.9)}, {2.017, wake}, {4.2, beat(0.9)}}},
        {"agents-activity",
         "agents",
         {{1.013, activity(working)},
          {4.007, activity(needsYou)},
          {5.511, activity(idle)},
          {7.003, activity(working)},
          {7.7, activity(idle)}},
         10},
        {"agents-hold-ends",
         "agents",
         {{1.013, activity(working)},
          {2.905, activity(needsYou)},
          {4.09, activity(working)},
          {4.5, activity(needsYou)}},
         6},
        {"agents-idle-brightness",
         "agents",
         {{1.013, brightness(0.5)}, {2.004, brightness(0.51)}, {2.509, brightness(0.9)}}},
        {"agents-off-on", "agents", {{1.013, activity(working)}, {2.017, off}, {3.503, on}}},
        {"agents-sleep-wake",
         "agents",
         {{1.013, activity(needsYou)}, {2.017, sleep}, {3.1, activity(idle)}, {3.503, wake}}},
    };
}

std::vector<DriverCommand> play(const Scenario& scenario) {
    EngineHarness h;
    h.store.setValue("effect", std::string(scenario.effect));
    h.store.setValue("brightness", scenario.brightness);
    GlowEngine& engine = h.make();
    engine.start();
    for (const Event& event : scenario.events) {
        h.scheduler.advanceTo(event.atS);
        event.action(engine);
    }
    h.scheduler.advanceTo(scenario.endS);
    return h.commands;
}

std::string line(const DriverCommand& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%.6f %d %d %.6f", c.timeS, static_cast<int>(c.kind),
                  c.flag ? 1 : 0, c.durationS);
    return text;
}

DriverCommand parse(const std::string& text) {
    std::istringstream in(text);
    DriverCommand c;
    int kind = 0;
    int flag = 0;
    in >> c.timeS >> kind >> flag >> c.durationS;
    c.kind = static_cast<DriverCommand::Kind>(kind);
    c.flag = flag != 0;
    return c;
}

std::map<std::string, std::vector<DriverCommand>> recorded() {
    std::ifstream in(LUMELO_LIGHT_TEST_DATA "/runner-sequences.txt");
    std::map<std::string, std::vector<DriverCommand>> out;
    std::string text;
    std::string name;
    while (std::getline(in, text)) {
        if (text.rfind("# ", 0) == 0) {
            name = text.substr(2);
            out[name];
        } else if (!text.empty()) {
            out[name].push_back(parse(text));
        }
    }
    return out;
}

// Where the recorded run noticed a change at its next poll, this run acts up
// to one poll step sooner (30 ms: the steady wait was the longest), and what
// follows shifts with it; the commands and their order stay. A glide that
// starts sooner looks at the light on its own 10 ms grid, so its later
// commands may come up to one look later than recorded. A change that meets
// the light in motion finds it a little elsewhere, so the fades that follow
// are planned a little longer or shorter.
constexpr double soonerS = 0.03 + 1e-6;
constexpr double laterS = 0.01 + 1e-6;
constexpr double allowedFadeChange = 0.2;

TEST(RunnerSequence, WaitingSendsWhatPollingSent) {
    if (const char* path = std::getenv("LUMELO_RECORD_SEQUENCES")) {
        std::ofstream out(path);
        for (const Scenario& scenario : scenarios()) {
            out << "# " << scenario.name << "\n";
            for (const DriverCommand& c : play(scenario)) {
                out << line(c) << "\n";
            }
        }
        GTEST_SKIP() << "recorded into " << path;
    }
    const auto expected = recorded();
    ASSERT_FALSE(expected.empty()) << "no recorded sequences";
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        ASSERT_TRUE(expected.contains(scenario.name));
        const auto& want = expected.at(scenario.name);
        const auto got = play(scenario);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "command " << i << ": " << line(got[i])
                                              << ", recorded " << line(want[i]));
            EXPECT_EQ(got[i].kind, want[i].kind);
            EXPECT_EQ(got[i].flag, want[i].flag);
            EXPECT_GE(got[i].timeS, want[i].timeS - soonerS);
            EXPECT_LE(got[i].timeS, want[i].timeS + laterS);
            EXPECT_NEAR(got[i].durationS, want[i].durationS,
                        1e-6 + allowedFadeChange * want[i].durationS);
        }
    }
}

}  // namespace
}  // namespace lumelo::testing
