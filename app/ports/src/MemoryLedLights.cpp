/*
 * Each open is logged in opened before anything else. A name in problems fails with its sentence
 * even if leds lists it, and a name leds lacks fails as not there. A successful open records the
 * client and its fault callback under the name, replacing any earlier open of that name.
 */
#include "lumelo/ports/MemoryLedLights.h"

#include <algorithm>

namespace lumelo {

LightProvider::Opening MemoryLedLights::open(const std::string& name,
                                             std::function<void(std::string)> onFault) {
    opened.push_back(name);
    if (auto problem = problems.find(name); problem != problems.end()) {
        return {nullptr, problem->second};
    }
    if (std::none_of(leds.begin(), leds.end(),
                     [&](const LedInfo& led) { return led.name == name; })) {
        return {nullptr, "The light " + name + " is not there."};
    }
    auto client = std::make_unique<RecordingBrightnessClient>();
    client->properties.emplace(std::string(brightness_key::backlightMode), 2.0);
    // Non-owning: the caller owns the client, so this pointer dangles once that client is
    // destroyed.
    clients_[name] = client.get();
    faults_[name] = std::move(onFault);
    return {std::move(client), {}};
}

RecordingBrightnessClient* MemoryLedLights::client(const std::string& name) const {
    auto found = clients_.find(name);
    return found == clients_.end() ? nullptr : found->second;
}

void MemoryLedLights::fault(const std::string& name, const std::string& reason) {
    if (auto found = faults_.find(name); found != faults_.end() && found->second) {
        // The callback is copied before the call, so a handler that opens the same name again and
        // replaces faults_[name] does not destroy the function while it runs.
        auto notify = found->second;
        notify(reason);
    }
}

}  // namespace lumelo
