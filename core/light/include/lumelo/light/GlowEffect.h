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

// The light effects, in the order of `glow_effect::rows`.
enum class GlowEffect { steady, breathe, pulse, heartbeat, candle, beacon, music, agents };

// The source of the candle's random numbers.
using GlowRandom = std::mt19937_64;

// The raw value ("steady", ...): the effect's identity outside the process.
std::string_view toString(GlowEffect effect);
// Exact, case-sensitive match of a raw value; empty for any other text.
std::optional<GlowEffect> glowEffectFromString(std::string_view text);

namespace glow_effect {

// Everything the program says about one effect, apart from its light program
// (`cycle`, or the runner's own loop for the live effects).
struct Row {
    GlowEffect effect;
    std::string_view rawValue;  // stored, sent and typed: `lumelo effect NAME`
    std::string_view title;
    std::string_view symbol;  // the drawing's symbol name
    std::string_view blurb;
    bool animated;
    bool usesSpeed;
};

// The effects in the order every list shows them. Pickers, the widget's tiles
// and the command line follow this table; the lists outside the code (manual
// pages, metainfo, completions, the user guide) are checked against it.
inline constexpr auto rows = std::to_array<Row>({
    {.effect = GlowEffect::steady,
     .rawValue = "steady",
     .title = "Steady",
     .symbol = "sun.max.fill",
     .blurb = "Constant glow",
     .animated = false,
     .usesSpeed = false},
    {.effect = GlowEffect::breathe,
     .rawValue = "breathe",
     .title = "Breathe",
     .symbol = "wind",
     .blurb = "Slow fades",
     .animated = true,
     .usesSpeed = true},
    {.effect = GlowEffect::pulse,
     .rawValue = "pulse",
     .title = "Pulse",
     .symbol = "waveform.path",
     .blurb = "Even rhythm",
     .animated = true,
     .usesSpeed = true},
    {.effect = GlowEffect::heartbeat,
     .rawValue = "heartbeat",
     .title = "Heartbeat",
     .symbol = "heart.fill",
     .blurb = "Lub-dub, rest",
     .animated = true,
     .usesSpeed = true},
    {.effect = GlowEffect::candle,
     .rawValue = "candle",
     .title = "Candle",
     .symbol = "flame.fill",
     .blurb = "Soft flicker",
     .animated = true,
     .usesSpeed = true},
    {.effect = GlowEffect::beacon,
     .rawValue = "beacon",
     .title = "Beacon",
     .symbol = "light.beacon.max.fill",
     .blurb = "Flash, then dark",
     .animated = true,
     .usesSpeed = true},
    {.effect = GlowEffect::music,
     .rawValue = "music",
     .title = "Music",
     .symbol = "music.note",
     .blurb = "To the beat",
     .animated = true,
     .usesSpeed = false},
    {.effect = GlowEffect::agents,
     .rawValue = "agents",
     .title = "Agents",
     .symbol = "terminal.fill",
     .blurb = "Follows your agents",
     .animated = true,
     .usesSpeed = true},
});

// A row's position is its effect's value, so a row is found by indexing.
static_assert(
    [] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (static_cast<std::size_t>(rows[i].effect) != i) {
                return false;
            }
        }
        return true;
    }(),
    "glow_effect::rows must list the effects in the order of the enumeration");

inline constexpr auto allCases = [] {
    std::array<GlowEffect, rows.size()> cases{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        cases[i] = rows[i].effect;
    }
    return cases;
}();

const Row& row(GlowEffect effect);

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
