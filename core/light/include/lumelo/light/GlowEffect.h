#pragma once

#include <array>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace lumelo {

// One keyframe of an effect program. Levels are fractions of the user's
// brightness; `moveS` and `holdS` are seconds at speed 1.
struct GlowStep {
    double level = 0;
    double moveS = 0;
    double holdS = 0;

    friend bool operator==(const GlowStep&, const GlowStep&) = default;
};

// The eight light effects, in catalog order.
enum class GlowEffect { steady, breathe, pulse, heartbeat, candle, beacon, music, agents };

// The source of the candle's random numbers.
using GlowRandom = std::mt19937_64;

// The raw value ("steady", ...): the effect's identity outside the process.
std::string_view toString(GlowEffect effect);
// Exact, case-sensitive match of a raw value; empty for any other text.
std::optional<GlowEffect> glowEffectFromString(std::string_view text);

namespace glow_effect {

inline constexpr std::array<GlowEffect, 8> allCases = {
    GlowEffect::steady, GlowEffect::breathe, GlowEffect::pulse, GlowEffect::heartbeat,
    GlowEffect::candle, GlowEffect::beacon,  GlowEffect::music, GlowEffect::agents};

std::string_view title(GlowEffect effect);
std::string_view symbol(GlowEffect effect);
std::string_view blurb(GlowEffect effect);
bool isAnimated(GlowEffect effect);
bool usesSpeed(GlowEffect effect);

// One cycle of the effect's keyframe program. The candle draws a fresh random
// program at every call, from the system's randomness or from `random`.
std::vector<GlowStep> cycle(GlowEffect effect);
std::vector<GlowStep> cycle(GlowEffect effect, GlowRandom& random);

}  // namespace glow_effect
}  // namespace lumelo
