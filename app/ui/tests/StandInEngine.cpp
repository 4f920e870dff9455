// A minimal engine for the view tests while the core's engine is not part of
// the tree: it keeps the observable state and reads the level from the driver.
#include <algorithm>

#include "lumelo/GlowEffect.h"
#include "lumelo/GlowEngine.h"

namespace lumelo {

namespace glow_effect {

namespace {
// Each row holds the text for one effect. row() indexes kRows by the enum's value, so the rows'
// order must match GlowEffect's order.
struct Row {
    std::string_view id, title, symbol, blurb;
};
constexpr Row kRows[] = {
    {"steady", "Steady", "sun.max.fill", "Constant glow"},
    {"breathe", "Breathe", "wind", "Slow fades"},
    {"pulse", "Pulse", "waveform.path", "Even rhythm"},
    {"heartbeat", "Heartbeat", "heart.fill", "Lub-dub, rest"},
    {"candle", "Candle", "flame.fill", "Soft flicker"},
    {"beacon", "Beacon", "light.beacon.max.fill", "Flash, then dark"},
    {"music", "Music", "music.note", "To the beat"},
    {"agents", "Agents", "terminal.fill", "Follows your agents"},
};
const Row& row(GlowEffect e) {
    return kRows[static_cast<int>(e)];
}
}  // namespace

std::string_view id(GlowEffect e) {
    return row(e).id;
}
std::string_view title(GlowEffect e) {
    return row(e).title;
}
std::string_view symbol(GlowEffect e) {
    return row(e).symbol;
}
std::string_view blurb(GlowEffect e) {
    return row(e).blurb;
}
bool isAnimated(GlowEffect e) {
    return e != GlowEffect::steady;
}
// Steady and music ignore speed, and every other effect uses it.
bool usesSpeed(GlowEffect e) {
    return e != GlowEffect::steady && e != GlowEffect::music;
}
// Scans allCases in order and returns the first id that matches. Unknown text gives nullopt.
std::optional<GlowEffect> fromId(std::string_view text) {
    for (GlowEffect e : allCases) {
        if (id(e) == text) {
            return e;
        }
    }
    return std::nullopt;
}

}  // namespace glow_effect

// Only references to defaults and scheduler are kept, so both must outlive the engine.
GlowEngine::GlowEngine(std::unique_ptr<LogoDriver> driver, SettingsStore& defaults, Clock clock,
                       Scheduler& scheduler)
    : driver_(std::move(driver)),
      defaults_(defaults),
      clock_(std::move(clock)),
      scheduler_(scheduler) {}
GlowEngine::~GlowEngine() = default;

// Keeps the observable flag and the driver's enabled state together.
void GlowEngine::setOn(bool on) {
    isOn_.set(on);
    driver_->setEnabled(on);
}
void GlowEngine::setBrightness(double b) {
    // Held to 0.05–1.0, so 1.3 becomes 1.0 and 0 becomes 0.05.
    brightness_.set(std::clamp(b, 0.05, 1.0));
}
void GlowEngine::setEffect(GlowEffect e) {
    // Choosing an effect also turns the light on.
    effect_.set(e);
    setOn(true);
}
void GlowEngine::setSpeed(double s) {
    // Held to 0.5–2.0.
    speed_.set(std::clamp(s, 0.5, 2.0));
}
double GlowEngine::liveLevel() const {
    // Reads 0 while the driver is disabled. Otherwise the driver's level is clamped to 0–1.
    return driver_->isEnabled() ? std::clamp(driver_->level(), 0.0, 1.0) : 0.0;
}

}  // namespace lumelo
