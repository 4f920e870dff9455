#include "lumelo/light/GlowEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lumelo/light/EffectRunner.h"
#include "lumelo/light/GlowSettings.h"
#include "lumelo/light/SimulatedDriver.h"

namespace lumelo {

namespace {

using glow_settings::brightnessKey;
using glow_settings::effectKey;
using glow_settings::isOnKey;
using glow_settings::reduceFlashingKey;
using glow_settings::speedKey;

// Out-of-range input is clamped, never rejected; a NaN counts as below range
// (left as it is it would keep the runner from ever settling).
double clampToRange(double value, double lo, double hi) {
    if (std::isnan(value)) {
        return lo;
    }
    return std::clamp(value, lo, hi);
}

}  // namespace

GlowEngine::GlowEngine(std::unique_ptr<LogoDriver> driver, SettingsStore& defaults, Clock clock,
                       Scheduler& scheduler)
    : driver_(std::move(driver)),
      defaults_(defaults),
      clock_(std::move(clock)),
      scheduler_(scheduler),
      random_(std::random_device{}()) {
    // Stored values are clamped into their ranges but not written back: a
    // brightness of 0 would leave the light dark while it reports on, and a
    // huge speed would keep the runner busy forever. The next assignment
    // writes the clamped value.
    isOn_.set(defaults_.boolValue(isOnKey).value_or(driver_->isEnabled()));
    brightness_.set(clampToRange(defaults_.doubleValue(brightnessKey).value_or(1.0), 0.05, 1.0));
    auto effectText = defaults_.stringValue(effectKey);
    effect_.set(effectText ? glowEffectFromString(*effectText).value_or(GlowEffect::steady)
                           : GlowEffect::steady);
    speed_.set(clampToRange(defaults_.doubleValue(speedKey).value_or(1.0), 0.5, 2.0));
    reduceFlashing_.set(defaults_.boolValue(reduceFlashingKey).value_or(false));
    applyFlashCap();
}

GlowEngine::~GlowEngine() {
    runner_.reset();
    retired_.clear();
}

std::unique_ptr<GlowEngine> GlowEngine::forThisComputer(SettingsStore& defaults,
                                                        Scheduler& scheduler, Clock clock,
                                                        std::unique_ptr<LogoDriver> light) {
    if (!light) {
        light = std::make_unique<SimulatedDriver>(clock);
    }
    return std::make_unique<GlowEngine>(std::move(light), defaults, std::move(clock), scheduler);
}

void GlowEngine::write(std::string_view key, SettingValue value) {
    defaults_.setValue(key, std::move(value));
}

void GlowEngine::setOn(bool on) {
    if (!isOn_.set(on)) {
        return;
    }
    write(isOnKey, on);
    restartRunner(0);
    if (onStateChange_) {
        onStateChange_();
    }
}

void GlowEngine::setBrightness(double brightness) {
    const double clamped = clampToRange(brightness, 0.05, 1.0);
    brightness_.set(clamped);
    write(brightnessKey, clamped);
    if (onBrightnessChange_) {
        onBrightnessChange_();
    }
    if (!isOn_) {
        setOn(true);
    }
}

void GlowEngine::setEffect(GlowEffect effect) {
    const bool changed = effect_.set(effect);
    write(effectKey, std::string(toString(effect)));
    if (!isOn_) {
        setOn(true);  // the new runner already sees the new effect
        if (!changed) {
            return;
        }
    } else {
        if (!changed) {
            return;
        }
        restartRunner(0);
    }
    if (onStateChange_) {
        onStateChange_();
    }
}

void GlowEngine::perform(const GlowCommand& command) {
    switch (command.kind()) {
        case GlowCommand::Kind::setOn:
            setOn(command.isOn());
            break;
        case GlowCommand::Kind::effect:
            setEffect(command.glowEffect());
            break;
        case GlowCommand::Kind::brightness:
            setBrightness(command.percent() / 100.0);
            break;
        case GlowCommand::Kind::toggle:
            setOn(!isOn_.get());
            break;
        case GlowCommand::Kind::open:
            break;
    }
}

void GlowEngine::setSpeed(double speed) {
    const double clamped = clampToRange(speed, 0.5, 2.0);
    speed_.set(clamped);
    write(speedKey, clamped);
}

void GlowEngine::setReduceFlashing(bool on) {
    if (reduceFlashing_.set(on)) {
        write(reduceFlashingKey, on);
        applyFlashCap();
    }
}

void GlowEngine::setDesktopReducesMotion(bool on) {
    if (desktopReducesMotion_.set(on)) {
        applyFlashCap();
    }
}

void GlowEngine::applyFlashCap() {
    flashLimiter_.setMaxSwings(flashingReduced() ? FlashLimiter::reducedMaxSwings
                                                 : FlashLimiter::usualMaxSwings);
}

void GlowEngine::registerBeat(double strength) {
    beatStrength_ = clampToRange(strength, 0, 1);
    beatCount_.set(beatCount_.get() + 1);
}

void GlowEngine::setMusicLoudness(double loudness) {
    musicLoudness_.set(clampToRange(loudness, 0, 1));
}

void GlowEngine::start() {
    restartRunner(0);
}

void GlowEngine::shutdown() {
    stopRunner();
    if (driver_->isEnabled()) {
        driver_->restoreSystemBehavior();
    }
}

void GlowEngine::displayWillSleep() {
    stopRunner();
    driver_->displayDidChange(false);
}

void GlowEngine::displayDidWake() {
    driver_->displayDidChange(true);
    restartRunner(1.5);
}

double GlowEngine::liveLevel() const {
    if (!driver_->isEnabled()) {
        return 0;
    }
    return std::clamp(driver_->level(), 0.0, 1.0);
}

void GlowEngine::restartRunner(double delayS) {
    std::erase_if(retired_, [](const auto& runner) { return runner->isDone(); });
    if (runner_) {
        // The old runner takes its last step (a hold) at the scheduler's next
        // turn, just before the new one starts.
        runner_->cancel();
        retired_.push_back(std::move(runner_));
    }
    runner_ = std::make_unique<EffectRunner>(*this, delayS);
}

void GlowEngine::stopRunner() {
    // Stopping is final: no runner issues another command, so what the
    // caller does to the driver next is the light's last word.
    runner_.reset();
    retired_.clear();
}

}  // namespace lumelo
