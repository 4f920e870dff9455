/*
 * Picks and keeps the light Lumelo drives. wantedLed prefers the stored choice, then the first
 * logo LED. find opens that LED through the providers and hands a HardwareDriver to the
 * SwitchingDriver through settle; otherwise it records a problem and the light stays or becomes
 * simulated. Faults from an open client arrive in fault, and generation_ filters them so that only
 * the current client can demote the light. While the wanted LED is absent from the list,
 * watchForReturn looks for it every lookAgainS seconds.
 */
#include "LightChooser.h"

#include <algorithm>

#include "lumelo/light/HardwareDriver.h"

namespace lumelo {

using Leaving = SwitchingDriver::Leaving;

std::string lightStatusText(const LightChooser::Status& status) {
    if (!status.ledName.empty()) {
        return "Controlling the logo light (" + status.ledName + ")";
    }
    if (!status.problem.empty()) {
        return status.problem;
    }
    return "No glowing logo light, so it's simulated";
}

LightChooser::LightChooser(SettingsStore& defaults, LightProviders lights, Scheduler& scheduler,
                           Clock clock)
    : defaults_(defaults),
      lights_(std::move(lights)),
      scheduler_(scheduler),
      owned_(std::make_unique<SwitchingDriver>(std::move(clock))),
      driver_(owned_.get()) {
    // Runs at once, so status_ and the driver hold their first answer before the constructor
    // returns.
    find();
}

LightChooser::~LightChooser() {
    // A pending timer captures this, so it must be cancelled before the chooser is destroyed.
    stopWatching();
}

std::unique_ptr<SwitchingDriver> LightChooser::takeDriver() {
    // After this owned_ is null, but driver_ still points into the moved driver; that is why the
    // chooser must not outlive the engine's use of it.
    return std::move(owned_);
}

std::string LightChooser::chosenName() const {
    return defaults_.stringValue(ledNameKey).value_or("");
}

void LightChooser::choose(const std::string& name) {
    if (name.empty()) {
        defaults_.remove(ledNameKey);
    } else {
        defaults_.setValue(ledNameKey, name);
    }
    find();
}

void LightChooser::recheck() {
    // Only a problem status starts a search, so calling this on every state change costs nothing
    // while an LED works or no LED is wanted.
    if (!status_.get().problem.empty()) {
        find();
    }
}

std::optional<std::string> LightChooser::wantedLed() const {
    if (auto chosen = chosenName(); !chosen.empty()) {
        return chosen;
    }
    const auto all = lights_.list();
    auto logo = std::find_if(all.begin(), all.end(),
                             [](const LedInfo& led) { return led.kind == LedKind::logo; });
    if (logo == all.end()) {
        return std::nullopt;
    }
    return logo->name;
}

void LightChooser::find() {
    stopWatching();
    const auto wanted = wantedLed();
    if (!wanted) {
        settle({}, nullptr, Leaving::handBack);
        return;
    }
    // A matching name means that LED is open and well, because every problem status carries an
    // empty ledName.
    if (status_.get().ledName == *wanted) {
        return;  // in use and answering
    }
    // The callback captures generation_ + 1, the number this client gets once its driver is made
    // below; a fault whose number no longer matches is dropped.
    auto opening = lights_.open(*wanted, [this, generation = generation_ + 1](std::string reason) {
        if (generation == generation_) {
            fault(reason);
        }
    });
    if (auto driver = HardwareDriver::create(std::move(opening.client))) {
        ++generation_;
        settle({*wanted, {}}, std::move(driver), Leaving::handBack);
        return;
    }
    // Example: wanting NAME with neither a driver nor a problem text gives "The light NAME doesn't
    // answer."
    auto problem =
        opening.problem.empty() ? "The light " + *wanted + " doesn't answer." : opening.problem;
    settle({{}, problem}, nullptr, Leaving::handBack);
    // This polls only if NAME is missing from the list; a present but refusing LED waits for
    // recheck().
    watchForReturn(*wanted);
}

void LightChooser::fault(const std::string& reason) {
    ++generation_;  // the failed client says nothing more
    const auto name = status_.get().ledName;
    // Leaving::abandon here, where every other switch in this file uses handBack.
    settle({{}, reason}, nullptr, Leaving::abandon);
    watchForReturn(name);
}

void LightChooser::settle(Status status, std::unique_ptr<LogoDriver> next, Leaving leaving) {
    // Going from simulated to simulated changes only the status: no switchTo and no onSwitch.
    const bool switching = next || driver_->isHardware();
    if (switching) {
        driver_->switchTo(std::move(next), leaving);
    }
    // Status is set after the switch, so observers that read the driver (the bus object reads
    // isHardware) already see the new one.
    status_.set(std::move(status));
    if (switching && onSwitch) {
        onSwitch();
    }
}

// Only a missing LED is looked for: one that is there but refuses is tried
// again at the next recheck(), so a refusal never turns into a loop.
void LightChooser::watchForReturn(const std::string& name) {
    const auto all = lights_.list();
    const bool missing =
        std::none_of(all.begin(), all.end(), [&](const LedInfo& led) { return led.name == name; });
    if (!missing) {
        return;
    }
    watch_ = scheduler_.schedule(lookAgainS, [this, name] {
        // Cleared first because the timer has fired: find's stopWatching must not cancel a spent
        // id, and watchForReturn may store a new one.
        watch_.reset();
        const auto now = lights_.list();
        if (std::any_of(now.begin(), now.end(),
                        [&](const LedInfo& led) { return led.name == name; })) {
            find();
        } else {
            watchForReturn(name);
        }
    });
}

void LightChooser::stopWatching() {
    if (watch_) {
        scheduler_.cancel(*watch_);
        watch_.reset();
    }
}

}  // namespace lumelo
