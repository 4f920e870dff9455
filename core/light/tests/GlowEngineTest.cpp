/*
 * Tests GlowEngine, which holds the light's on state, brightness, effect and speed, saves them to
 * a settings store and starts an effect runner on the scheduler. The harness builds an engine over
 * a memory store and records the driver commands. Tests fill the store first, then check what the
 * engine reads and writes back, which change hooks and observers fire, and how many tasks are
 * pending. Setters clamp their input, write it, and turn the light on where needed. Changes to the
 * on state or effect schedule a runner only when they change something.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineHarness.h"

namespace lumelo::testing {
namespace {

TEST(GlowEngine, LoadsTheFourSettingsWithFallbacks) {
    struct Case {
        const char* name;
        std::function<void(MemorySettingsStore&)> fill;
        bool backlightOn;
        bool isOn;
        double brightness;
        GlowEffect effect;
        double speed;
    };
    // With a fresh store, isOn follows whether the backlight is on, and the other settings default
    // to full brightness, steady and speed 1. Values read from the store are clamped to brightness
    // 0.05 to 1 and speed 0.5 to 2, and both infinities are clamped too.
    const Case cases[] = {
        {"fresh store, backlight off", [](auto&) {}, false, false, 1.0, GlowEffect::steady, 1.0},
        {"fresh store, backlight on", [](auto&) {}, true, true, 1.0, GlowEffect::steady, 1.0},
        {"stored values win",
         [](auto& s) {
             s.setValue("isOn", false);
             s.setValue("brightness", 0.4);
             s.setValue("effect", std::string("candle"));
             s.setValue("speed", 1.5);
         },
         true, false, 0.4, GlowEffect::candle, 1.5},
        // Clamped as read (not written back): a brightness of 0 left the
        // light dark while on, a speed of 1e9 kept the runner spinning.
        {"out of range clamped, above",
         [](auto& s) {
             s.setValue("brightness", 7.0);
             s.setValue("speed", 1e9);
         },
         true, true, 1.0, GlowEffect::steady, 2.0},
        {"out of range clamped, below",
         [](auto& s) {
             s.setValue("brightness", -1e308);
             s.setValue("speed", 0.2);
         },
         true, true, 0.05, GlowEffect::steady, 0.5},
        {"zero and minus infinity",
         [](auto& s) {
             s.setValue("brightness", 0.0);
             s.setValue("speed", -std::numeric_limits<double>::infinity());
         },
         true, true, 0.05, GlowEffect::steady, 0.5},
        {"unknown effect, wrong types",
         [](auto& s) {
             // A value of the wrong type is ignored key by key, so an isOn stored as 1.0 falls
             // back to the backlight state.
             s.setValue("isOn", 1.0);
             s.setValue("brightness", std::string("bright"));
             s.setValue("effect", std::string("Candle"));
             s.setValue("speed", true);
         },
         false, false, 1.0, GlowEffect::steady, 1.0},
        // Effect times are divided by the speed; one that is not positive
        // would leave the runner nothing to wait for.
        {"speed not positive", [](auto& s) { s.setValue("speed", -1.0); }, true, true, 1.0,
         GlowEffect::steady, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        c.fill(h.store);
        const auto stored = h.store.values();
        GlowEngine& engine = h.make(c.backlightOn);
        EXPECT_EQ(engine.isOn().get(), c.isOn);
        EXPECT_EQ(engine.brightness().get(), c.brightness);
        EXPECT_EQ(engine.effect().get(), c.effect);
        EXPECT_EQ(engine.speed().get(), c.speed);
        EXPECT_EQ(engine.agentActivity().get(), AgentActivity::idle);
        EXPECT_EQ(engine.beatCount(), 0);
        // Creation writes nothing and leaves the light alone.
        EXPECT_EQ(h.store.values(), stored);
        // Five virtual seconds pass with no commands and no pending tasks, which shows that
        // creating the engine starts no runner.
        h.scheduler.advanceBy(5);
        EXPECT_TRUE(h.commands.empty());
        EXPECT_EQ(h.scheduler.pendingCount(), 0u);
    }
}

// Calls counts the engine's own hooks separately from the value observers. The tests show that
// hooks fire on every set, while observers fire only when the value changes.
struct Calls {
    int state = 0;
    int brightness = 0;
    int isOnNotices = 0;
    int brightnessNotices = 0;

    void watch(GlowEngine& engine) {
        engine.setOnStateChange([this] { ++state; });
        engine.setOnBrightnessChange([this] { ++brightness; });
        engine.isOn().observe([this](bool) { ++isOnNotices; });
        engine.brightness().observe([this](double) { ++brightnessNotices; });
    }
};

TEST(GlowEngine, BrightnessIsClampedWrittenAndTurnsTheLightOn) {
    EngineHarness h;
    h.store.setValue("isOn", false);
    GlowEngine& engine = h.make();
    Calls calls;
    calls.watch(engine);

    // A brightness of 0 clamps to the 0.05 floor. Setting brightness on a dark light also turns it
    // on, which writes isOn and calls the state hook once.
    engine.setBrightness(0);
    EXPECT_EQ(engine.brightness().get(), 0.05);
    EXPECT_EQ(h.store.doubleValue("brightness"), 0.05);
    EXPECT_TRUE(engine.isOn());
    EXPECT_EQ(h.store.boolValue("isOn"), true);
    EXPECT_EQ(calls.brightness, 1);
    EXPECT_EQ(calls.state, 1);

    // The same value again: written and reported, but observers hear nothing.
    h.store.remove("brightness");
    engine.setBrightness(0.01);
    EXPECT_EQ(h.store.doubleValue("brightness"), 0.05);
    EXPECT_EQ(calls.brightness, 2);
    EXPECT_EQ(calls.brightnessNotices, 1);
    EXPECT_EQ(calls.state, 1);

    // NaN ends at the 0.05 floor, the same as 0, and 3 clamps to 1.
    engine.setBrightness(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(engine.brightness().get(), 0.05);
    engine.setBrightness(3);
    EXPECT_EQ(engine.brightness().get(), 1.0);
}

TEST(GlowEngine, SpeedAndMusicInputsAreClamped) {
    EngineHarness h;
    GlowEngine& engine = h.make();
    struct Case {
        double given, speed;
    };
    // A NaN speed goes to the 0.5 floor rather than keeping the previous 1.25, and the clamped
    // value is what gets stored.
    for (const Case c : {Case{3, 2.0}, Case{0.1, 0.5}, Case{1.25, 1.25},
                         Case{std::numeric_limits<double>::quiet_NaN(), 0.5}}) {
        engine.setSpeed(c.given);
        EXPECT_EQ(engine.speed().get(), c.speed) << c.given;
        EXPECT_EQ(h.store.doubleValue("speed"), c.speed) << c.given;
    }

    // Beat strength clamps to 0 to 1, and every beat is counted, even a negative one; loudness
    // clamps at 0 from below.
    engine.registerBeat(1.7);
    EXPECT_EQ(engine.beatStrength(), 1.0);
    EXPECT_EQ(engine.beatCount(), 1);
    engine.registerBeat(-1);
    EXPECT_EQ(engine.beatStrength(), 0.0);
    EXPECT_EQ(engine.beatCount(), 2);
    engine.setMusicLoudness(-0.2);
    EXPECT_EQ(engine.musicLoudness(), 0.0);
    engine.setMusicLoudness(0.7);
    EXPECT_EQ(engine.musicLoudness(), 0.7);
    // None of these restarts or starts anything.
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

TEST(GlowEngine, OnOffAndEffectChangesRestartOnlyWhenTheyChangeSomething) {
    EngineHarness h;
    h.store.setValue("isOn", false);
    GlowEngine& engine = h.make();
    Calls calls;
    calls.watch(engine);

    h.store.remove("isOn");
    // The light is already off, so setOn(false) writes nothing (the removed key stays absent),
    // calls no hook and schedules nothing.
    engine.setOn(false);
    EXPECT_FALSE(h.store.value("isOn"));
    EXPECT_EQ(calls.state, 0);
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);

    // A new effect while off: on, both keys written, one runner, two calls.
    engine.setEffect(GlowEffect::pulse);
    EXPECT_TRUE(engine.isOn());
    EXPECT_EQ(h.store.boolValue("isOn"), true);
    EXPECT_EQ(h.store.stringValue("effect"), "pulse");
    EXPECT_EQ(calls.state, 2);
    EXPECT_EQ(h.scheduler.pendingCount(), 1u);

    // The current effect while on only rewrites the key.
    h.store.remove("effect");
    engine.setEffect(GlowEffect::pulse);
    EXPECT_EQ(h.store.stringValue("effect"), "pulse");
    EXPECT_EQ(calls.state, 2);
    EXPECT_EQ(h.scheduler.pendingCount(), 1u);

    // A new effect while on restarts once and calls once.
    engine.setEffect(GlowEffect::beacon);
    EXPECT_EQ(calls.state, 3);

    // The current effect while off: turns on, one call.
    engine.setOn(false);
    EXPECT_EQ(calls.state, 4);
    engine.setEffect(GlowEffect::beacon);
    EXPECT_TRUE(engine.isOn());
    EXPECT_EQ(calls.state, 5);
    // isOnNotices counts actual flips: on for pulse, then off, then on again for beacon.
    EXPECT_EQ(calls.isOnNotices, 3);
}

TEST(GlowEngine, LiveLevelIsZeroWhileTheBacklightIsOff) {
    EngineHarness h;
    GlowEngine& engine = h.make(false);
    // With the backlight off the driver still reads 1.0, but liveLevel gives 0 until the driver is
    // enabled, and after that it follows the driver.
    EXPECT_EQ(h.level(), 1.0);
    EXPECT_EQ(engine.liveLevel(), 0.0);
    engine.driver().setEnabled(true);
    EXPECT_EQ(engine.liveLevel(), 1.0);
    EXPECT_FALSE(engine.driver().isHardware());
}

TEST(GlowEngine, ForThisComputerWithoutALightUsesTheSimulatedDriver) {
    VirtualScheduler scheduler;
    MemorySettingsStore store;
    // Here the factory yields a driver that is not hardware, and with a fresh store the engine
    // starts on at full level.
    auto engine = GlowEngine::forThisComputer(store, scheduler, scheduler.clock());
    EXPECT_FALSE(engine->driver().isHardware());
    EXPECT_TRUE(engine->isOn());
    EXPECT_EQ(engine->liveLevel(), 1.0);
}

}  // namespace
}  // namespace lumelo::testing
