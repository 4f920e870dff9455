/*
 * Drives the logo light through a BrightnessClient's properties. create only succeeds if the
 * backlight mode reads back as a number. isEnabled and level read the light, and fade, hold and
 * setHeading steer it by writing a fade duration and then a logical state. headingLit_ remembers
 * the last logical state written; it is empty at first and again after a display change. While it
 * is empty, fade and hold write both states so the light sees a change. Keyboards get logical
 * states only when the client allows it.
 */
#include "lumelo/light/HardwareDriver.h"

#include <algorithm>

namespace lumelo {

namespace {
namespace key = brightness_key;

constexpr double freezeS = 1e9;
constexpr double litState = 2.0;
constexpr double darkState = 1.0;
}  // namespace

// Accepts both numeric forms a property may come back as; a string or a dictionary gives no
// number.
std::optional<double> brightnessNumber(const BrightnessValue& value) {
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        return double(*whole);
    }
    return std::nullopt;
}

std::unique_ptr<HardwareDriver> HardwareDriver::create(std::unique_ptr<BrightnessClient> client) {
    if (!client) {
        return nullptr;
    }
    auto keyboardIds = client->keyboardIds();
    const bool canSetKeyboards = client->canSetKeyboardProperty();
    // A numeric backlight mode is the proof that the client reaches a light.
    auto mode = client->copyProperty(key::backlightMode);
    if (!mode || !brightnessNumber(*mode)) {
        return nullptr;
    }
    return std::unique_ptr<HardwareDriver>(
        new HardwareDriver(std::move(client), std::move(keyboardIds), canSetKeyboards));
}

HardwareDriver::HardwareDriver(std::unique_ptr<BrightnessClient> client,
                               std::vector<std::uint64_t> keyboardIds, bool canSetKeyboards)
    : client_(std::move(client)),
      keyboardIds_(std::move(keyboardIds)),
      canSetKeyboards_(canSetKeyboards) {}

bool HardwareDriver::isEnabled() const {
    auto mode = client_->copyProperty(key::backlightMode);
    auto number = mode ? brightnessNumber(*mode) : std::nullopt;
    // An unreadable mode counts as enabled, and only a mode that truncates to 0 counts as off, so
    // 0.5 is off and 2 is on.
    return !number || std::int64_t(*number) != 0;
}

void HardwareDriver::setEnabled(bool on) {
    client_->setProperty(key::backlightMode, on ? 2.0 : 0.0);
}

double HardwareDriver::level() const {
    if (auto state = client_->copyProperty(key::levelState)) {
        if (const auto* entries = std::get_if<BrightnessDictionary>(&*state)) {
            if (auto factor = entries->find(key::levelFactor); factor != entries->end()) {
                return factor->second;
            }
        }
    }
    // With no level factor to read, the level is all or nothing, taken from the mode.
    return isEnabled() ? 1.0 : 0.0;
}

void HardwareDriver::setKeyboards(std::int64_t state) {
    if (!canSetKeyboards_) {
        return;
    }
    for (auto id : keyboardIds_) {
        client_->setKeyboardProperty(key::logicalState, state, id);
    }
}

void HardwareDriver::setHeading(bool lit) {
    client_->setProperty(key::logicalState, lit ? litState : darkState);
    headingLit_ = lit;
    // Every heading toward dark also writes logical state 2 to each keyboard.
    if (!lit) {
        setKeyboards(2);
    }
}

void HardwareDriver::fade(bool towardLit, double durationS) {
    // The light only starts a fade when its logical state changes: flip it
    // first with an endless fade, which freezes the light where it is.
    if (!headingLit_ || *headingLit_ == towardLit) {
        client_->setProperty(key::fadeDuration, freezeS);
        setHeading(!towardLit);
    }
    // A duration of zero or less becomes 1 ms.
    client_->setProperty(key::fadeDuration, std::max(durationS, 0.001));
    setHeading(towardLit);
}

void HardwareDriver::hold() {
    client_->setProperty(key::fadeDuration, freezeS);
    // With no known heading, dark and then lit are written under the frozen duration, so the state
    // surely changes while the light stays put.
    if (!headingLit_) {
        setHeading(false);
        client_->setProperty(key::logicalState, litState);
        headingLit_ = true;
    } else {
        setHeading(!*headingLit_);
    }
}

void HardwareDriver::restoreSystemBehavior() {
    fade(true, 0.4);
    // The zero duration comes after the fade; in SteppedLightClient a duration of zero or less
    // hands the light back.
    client_->setProperty(key::fadeDuration, 0.0);
}

void HardwareDriver::displayDidChange(bool isAwake) {
    // After a display change the light's logical state is unknown, so the next fade or hold writes
    // both states.
    headingLit_.reset();
    if (!isAwake) {
        client_->setProperty(key::fadeDuration, 0.0);
    }
    setKeyboards(isAwake ? 2 : 1);
}

}  // namespace lumelo
