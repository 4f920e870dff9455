/*
 * Serves each effect's table row and produces the keyframe steps of one effect cycle. Each step is
 * {level, moveS, holdS}: the level is a share of the brightness, moveS is the time to reach it and
 * holdS is the time to stay there. Candle draws new random steps on each call. The overload
 * without a generator uses one generator per thread, seeded from std::random_device.
 */
#include "lumelo/light/GlowEffect.h"

#include "lumelo/storage/StoredText.h"

namespace lumelo {
namespace glow_effect {

namespace {

// Uniform in the closed interval [lo, hi] with 53-bit resolution.
double drawClosed(GlowRandom& random, double lo, double hi) {
    constexpr std::uint64_t top = (std::uint64_t{1} << 53) - 1;
    // The top 53 bits of a draw are divided by 2^53 − 1, so both 0 and 1 can come out.
    const double unit = static_cast<double>(random() >> 11) / static_cast<double>(top);
    return lo + (hi - lo) * unit;
}

GlowRandom& systemRandom() {
    // Seeded once per thread on first use, so concurrent callers never share state.
    thread_local GlowRandom random{std::random_device{}()};
    return random;
}

}  // namespace

const Row& row(GlowEffect effect) {
    // Indexed by enumerator value, so the rows must follow the enum's order; an index past the
    // table throws std::out_of_range.
    return rows.at(static_cast<std::size_t>(effect));
}

std::string_view title(GlowEffect effect) {
    return row(effect).title;
}
std::string_view symbol(GlowEffect effect) {
    return row(effect).symbol;
}
std::string_view blurb(GlowEffect effect) {
    return row(effect).blurb;
}

bool isAnimated(GlowEffect effect) {
    return row(effect).animated;
}

bool usesSpeed(GlowEffect effect) {
    return row(effect).usesSpeed;
}

std::vector<GlowStep> cycle(GlowEffect effect) {
    return cycle(effect, systemRandom());
}

std::vector<GlowStep> cycle(GlowEffect effect, GlowRandom& random) {
    switch (effect) {
        case GlowEffect::steady:
            return {{1.0, 0.4, 0}};
        case GlowEffect::breathe:
            // Rises to full in 2.6 s and holds 0.5 s, then falls to 0.04 in 2.6 s and holds 0.9 s.
            return {{1.0, 2.6, 0.5}, {0.04, 2.6, 0.9}};
        case GlowEffect::pulse:
            return {{1.0, 0.55, 0.1}, {0.12, 0.55, 0.1}};
        case GlowEffect::heartbeat:
            return {{1.0, 0.12, 0.04}, {0.35, 0.14, 0}, {1.0, 0.12, 0.04}, {0, 0.45, 0.9}};
        case GlowEffect::candle: {
            std::vector<GlowStep> steps;
            steps.reserve(8);
            for (int i = 0; i < 8; ++i) {
                GlowStep step;
                step.level = drawClosed(random, 0.5, 1.0);
                step.moveS = drawClosed(random, 0.07, 0.24);
                step.holdS = drawClosed(random, 0, 0.1);
                steps.push_back(step);
            }
            return steps;
        }
        case GlowEffect::beacon:
            return {{1.0, 0.18, 0.12}, {0, 0.6, 1.8}};
        case GlowEffect::music:
        case GlowEffect::agents:
            // No keyframes: the keyframe loop stops at once on an empty cycle.
            return {};
    }
    return {};
}

}  // namespace glow_effect

std::string_view toString(GlowEffect effect) {
    return glow_effect::row(effect).rawValue;
}

std::optional<GlowEffect> glowEffectFromString(std::string_view text) {
    return caseFromString(glow_effect::allCases, text);
}

}  // namespace lumelo
