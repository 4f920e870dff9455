/*
 * Merges the lights of several providers into one list and sends each open to the provider that
 * lists the name. Both walk providers_ in order, so an earlier provider wins a name that several
 * list. open asks each provider's list() afresh through lists(), so a light plugged in or pulled
 * out since the last list() goes to whoever lists it at the moment of opening.
 */
#include "lumelo/ports/LightProvider.h"

#include <algorithm>

namespace lumelo {

namespace {
// Nothing is cached: each check calls list() again, so open can cost one full list per provider.
bool lists(const LightProvider& provider, const std::string& name) {
    const auto all = provider.list();
    return std::any_of(all.begin(), all.end(),
                       [&](const LedInfo& led) { return led.name == name; });
}
}  // namespace

LightProviders::LightProviders(std::initializer_list<LightProvider*> providers)
    : providers_(providers) {}

LightProviders::LightProviders(const std::vector<std::unique_ptr<LightProvider>>& providers) {
    for (const auto& provider : providers) {
        providers_.push_back(provider.get());
    }
}

std::vector<LedInfo> LightProviders::list() const {
    std::vector<LedInfo> all;
    for (const auto* provider : providers_) {
        for (auto& light : provider->list()) {
            // Linear search over what is kept so far: a later provider's light with an already
            // seen name is dropped along with its kind, e.g. "usb::shared" keeps the first
            // provider's usbLight entry, not the second's other.
            if (std::none_of(all.begin(), all.end(),
                             [&](const LedInfo& seen) { return seen.name == light.name; })) {
                all.push_back(std::move(light));
            }
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });
    return all;
}

LightProvider::Opening LightProviders::open(const std::string& name,
                                            std::function<void(std::string)> onFault) const {
    // With no providers there is no first one to fall back to, so the sentence is made here.
    if (providers_.empty()) {
        return {nullptr, "The light " + name + " is not there."};
    }
    auto owner =
        std::find_if(providers_.begin(), providers_.end(),
                     [&](const LightProvider* provider) { return lists(*provider, name); });
    // A light no provider lists now (unplugged) is the first provider's to
    // look for: that provider says why it cannot be opened.
    return (owner == providers_.end() ? providers_.front() : *owner)
        ->open(name, std::move(onFault));
}

}  // namespace lumelo
