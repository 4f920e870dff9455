#include "lumelo/light/CommandBurst.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineHarness.h"

namespace lumelo::testing {
namespace {

using Commands = std::vector<GlowCommand>;

std::string describe(const Commands& commands) {
    std::string text;
    for (const auto& command : commands) {
        text += (text.empty() ? "" : " ") + command.name();
    }
    return text.empty() ? "(none)" : text;
}

// Performs `commands` on an engine that starts on or off (steady, 60 %),
// either one by one or through a burst, and returns the harness afterwards
// with 3 s of the light played, so that its level can be compared too.
struct Outcome {
    bool isOn;
    GlowEffect effect;
    double brightness;
    std::map<std::string, SettingValue, std::less<>> stored;
    double levelLater;
    std::size_t performed;
};

Outcome run(const Commands& commands, bool startOn, bool asBurst) {
    EngineHarness h;
    h.store.setValue("isOn", startOn);
    h.store.setValue("effect", std::string("steady"));
    h.store.setValue("brightness", 0.6);
    GlowEngine& engine = h.make(startOn);
    engine.start();
    h.scheduler.advanceBy(2);
    Commands performed = commands;
    if (asBurst) {
        CommandBurst burst;
        for (const auto& command : commands) {
            burst.add(command);
        }
        EXPECT_EQ(burst.count(), long(commands.size()));
        performed = burst.take();
        EXPECT_TRUE(burst.empty());
        EXPECT_TRUE(burst.take().empty());  // taking begins the burst anew
    }
    for (const auto& command : performed) {
        engine.perform(command);
    }
    Outcome outcome{engine.isOn().get(),
                    engine.effect().get(),
                    engine.brightness().get(),
                    h.store.values(),
                    0.0,
                    performed.size()};
    h.scheduler.advanceBy(3);
    outcome.levelLater = h.level();
    return outcome;
}

void expectSameOutcome(const Commands& commands, bool startOn) {
    SCOPED_TRACE(std::string(startOn ? "on: " : "off: ") + describe(commands));
    const auto oneByOne = run(commands, startOn, false);
    const auto burst = run(commands, startOn, true);
    EXPECT_EQ(burst.isOn, oneByOne.isOn);
    EXPECT_EQ(burst.effect, oneByOne.effect);
    EXPECT_EQ(burst.brightness, oneByOne.brightness);
    EXPECT_EQ(burst.stored, oneByOne.stored);
    EXPECT_DOUBLE_EQ(burst.levelLater, oneByOne.levelLater);
    EXPECT_LE(burst.performed, 4u);
}

const GlowCommand on = GlowCommand::setOn(true);
const GlowCommand off = GlowCommand::setOn(false);
const GlowCommand toggle = GlowCommand::toggle();
const GlowCommand pulse = GlowCommand::effect(GlowEffect::pulse);
const GlowCommand steady = GlowCommand::effect(GlowEffect::steady);
const GlowCommand dim = GlowCommand::brightness(40);

TEST(CommandBurst, EndsWhereTheCommandsOneByOneEnd) {
    // Every sequence of up to four of these, from on and from off: the order
    // of the switch against effects and brightness (which switch it on) and
    // the toggles' parity are what a burst must keep.
    const Commands alphabet{on, off, toggle, pulse, steady, dim};
    std::vector<Commands> sequences{{}};
    for (std::size_t from = 0, length = 1; length <= 4; ++length) {
        const std::size_t to = sequences.size();
        for (std::size_t i = from; i < to; ++i) {
            for (const auto& command : alphabet) {
                auto longer = sequences[i];
                longer.push_back(command);
                sequences.push_back(std::move(longer));
            }
        }
        from = to;
    }
    for (const auto& commands : sequences) {
        for (bool startOn : {true, false}) {
            expectSameOutcome(commands, startOn);
        }
    }
}

TEST(CommandBurst, AFloodFoldsIntoAFewCommands) {
    // The flood benchmark's cycle of ten, a thousand times over: two toggles
    // a cycle cancel out, the last effect and brightness stay.
    const Commands cycle{toggle,
                         GlowCommand::effect(GlowEffect::candle),
                         GlowCommand::brightness(40),
                         pulse,
                         GlowCommand::brightness(80),
                         toggle,
                         GlowCommand::effect(GlowEffect::breathe),
                         GlowCommand::brightness(20),
                         GlowCommand::effect(GlowEffect::beacon),
                         GlowCommand::brightness(100)};
    CommandBurst burst;
    for (int i = 0; i < 1000; ++i) {
        for (const auto& command : cycle) {
            burst.add(command);
        }
    }
    EXPECT_EQ(burst.count(), 10000);
    EXPECT_EQ(burst.take(), (Commands{GlowCommand::brightness(100),
                                      GlowCommand::effect(GlowEffect::beacon), on}));

    // Toggles alone flip the switch by their parity; "open" is kept once, last.
    for (int i = 0; i < 7; ++i) {
        burst.add(toggle);
        burst.add(GlowCommand::open());
    }
    EXPECT_EQ(burst.take(), (Commands{toggle, GlowCommand::open()}));
    for (int i = 0; i < 6; ++i) {
        burst.add(toggle);
    }
    EXPECT_EQ(burst.take(), Commands{});
}

}  // namespace
}  // namespace lumelo::testing
