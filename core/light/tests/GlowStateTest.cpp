/*
 * Tests GlowState, the on state, effect and brightness read back from what the engine saved. It
 * also tests the helpers that turn a state into a lit-step count, a title and a subtitle. read
 * falls back for each value separately, so one bad key leaves the others as saved.
 */
#include "lumelo/light/GlowState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace lumelo {
namespace {

TEST(GlowState, ReadsWhatTheEngineSavedAndFallsBackPerValue) {
    struct Row {
        const char* name;
        std::map<std::string, SettingValue> saved;
        GlowState expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Only a wrong type, an unknown effect name or a non-finite brightness falls back. A finite
    // brightness out of range, such as 1.7, is kept rather than clamped.
    const Row rows[] = {
        {"nothing saved", {}, {true, GlowEffect::steady, 1.0}},
        {"all saved",
         {{"isOn", false}, {"effect", std::string("candle")}, {"brightness", 0.35}},
         {false, GlowEffect::candle, 0.35}},
        {"mistyped",
         {{"isOn", std::string("yes")}, {"effect", 3.0}, {"brightness", std::string("0.5")}},
         {true, GlowEffect::steady, 1.0}},
        {"an effect that names no effect", {{"effect", std::string("Candle")}}, {}},
        {"out of range is taken as saved", {{"brightness", 1.7}}, {true, GlowEffect::steady, 1.7}},
        {"infinite", {{"brightness", inf}}, {}},
        {"minus infinite", {{"brightness", -inf}}, {}},
        {"not a number", {{"brightness", std::nan("")}}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        MemorySettingsStore store;
        for (const auto& [key, value] : row.saved) {
            store.setValue(key, value);
        }
        EXPECT_EQ(GlowState::read(store), row.expected);
    }
}

TEST(GlowState, StepsTitleAndSubtitle) {
    struct Row {
        GlowState state;
        int lit;
        const char* title;
        const char* subtitle;
    };
    // Brightness 0.199 lights one step and 0.198 lights none, even though both show as 20%, so the
    // step count and the percentage use different cutoffs. Steps stop at 5 while the percentage
    // does not (3.0 gives 300%), and an off state lights no steps and reads "Off".
    const Row rows[] = {
        {{false, GlowEffect::candle, 0.8}, 0, "Off", "Logo is dark"},
        {{true, GlowEffect::breathe, 0.6}, 3, "Breathe", "60% brightness"},
        {{true, GlowEffect::steady, 0.05}, 0, "Steady", "5% brightness"},
        {{true, GlowEffect::agents, 0.999}, 5, "Agents", "100% brightness"},
        {{true, GlowEffect::music, 0.199}, 1, "Music", "20% brightness"},
        {{true, GlowEffect::pulse, 0.198}, 0, "Pulse", "20% brightness"},
        {{true, GlowEffect::beacon, 0.125}, 0, "Beacon", "13% brightness"},  // halves up
        {{true, GlowEffect::heartbeat, 3.0}, 5, "Heartbeat", "300% brightness"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.subtitle);
        EXPECT_EQ(glow_state::litStepCount(row.state), row.lit);
        EXPECT_EQ(glow_state::title(row.state), row.title);
        EXPECT_EQ(glow_state::subtitle(row.state), row.subtitle);
    }
}

}  // namespace
}  // namespace lumelo
