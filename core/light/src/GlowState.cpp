/*
 * Reads the stored on/off state, effect and brightness into a GlowState, and derives from that
 * state the title, subtitle and lit-step count shown for it.
 */
#include "lumelo/light/GlowState.h"

#include <cmath>
#include <cstdio>

#include "lumelo/light/GlowSettings.h"

namespace lumelo {

GlowState GlowState::read(const SettingsStore& defaults) {
    GlowState state;
    state.isOn = defaults.boolValue(glow_settings::isOnKey).value_or(true);
    // An effect name that cannot be parsed falls back to steady, while a missing one leaves the
    // state's own default.
    if (auto text = defaults.stringValue(glow_settings::effectKey)) {
        state.effect = glowEffectFromString(*text).value_or(GlowEffect::steady);
    }
    // A NaN or infinite stored brightness is ignored rather than copied.
    if (auto brightness = defaults.doubleValue(glow_settings::brightnessKey);
        brightness && std::isfinite(*brightness)) {
        state.brightness = *brightness;
    }
    return state;
}

namespace glow_state {

int litStepCount(const GlowState& state) {
    if (!state.isOn) {
        return 0;
    }
    int lit = 0;
    for (int step : brightnessSteps) {
        // The 0.001 slack lets a brightness that rounding leaves just under a step still light it:
        // 0.5999 + 0.001 reaches the 60 step.
        if (state.brightness + 0.001 >= step / 100.0) {
            ++lit;
        }
    }
    return lit;
}

double brightnessPercent(const GlowState& state) {
    return std::round(state.brightness * 100);
}

std::string title(const GlowState& state) {
    return state.isOn ? std::string(glow_effect::title(state.effect)) : "Off";
}

std::string subtitle(const GlowState& state) {
    if (!state.isOn) {
        return "Logo is dark";
    }
    char percent[400];
    // The value is rounded in brightnessPercent and printed with no decimals, so 0.604 gives "60%
    // brightness".
    std::snprintf(percent, sizeof percent, "%.0f", brightnessPercent(state));
    return std::string(percent) + "% brightness";
}

}  // namespace glow_state
}  // namespace lumelo
