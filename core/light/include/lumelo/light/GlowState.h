#pragma once

#include <string>

#include "lumelo/light/GlowEffect.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// The light as the desktop widget and the power control see it: what the
// engine last saved, read afresh on every reload.
struct GlowState {
    bool isOn = true;
    GlowEffect effect = GlowEffect::steady;
    // As saved: not clamped, but always finite (see read).
    double brightness = 1.0;

    // The saved state, with a fallback for each value that is missing or of
    // another type: on, steady, 1.0. A brightness that is not a finite number
    // (a hand-edited 1e999) cannot be shown as a percentage and falls back to
    // 1.0 as well. Never writes to `defaults`.
    static GlowState read(const SettingsStore& defaults);

    // What the widget's previews show: on, breathe, 0.6.
    static GlowState sample() { return {true, GlowEffect::breathe, 0.6}; }

    friend bool operator==(const GlowState&, const GlowState&) = default;
};

namespace glow_state {

// The brightness steps of the widget's bar, in percent, in order.
inline constexpr int brightnessSteps[] = {20, 40, 60, 80, 100};

// How many steps the bar lights: none while off; otherwise each step p with
// brightness + 0.001 >= p / 100 (so a saved 0.6 lights three).
int litStepCount(const GlowState& state);

// The brightness as a whole percentage, halves rounded away from zero.
double brightnessPercent(const GlowState& state);

// "Breathe" (the effect's title) while on, "Off" while off.
std::string title(const GlowState& state);
// "60% brightness" while on, "Logo is dark" while off.
std::string subtitle(const GlowState& state);

}  // namespace glow_state
}  // namespace lumelo
