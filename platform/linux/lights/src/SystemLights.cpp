#include "lumelo/platform/SystemLights.h"

#include "lumelo/platform/SysfsLeds.h"

namespace lumelo {

namespace {
template <typename Provider>
void add(std::vector<std::unique_ptr<LightProvider>>& providers, const LightAccess& access) {
    providers.push_back(std::make_unique<Provider>(access));
}
}  // namespace

std::vector<std::unique_ptr<LightProvider>> systemLights(const LightAccess& access) {
    std::vector<std::unique_ptr<LightProvider>> providers;
    // The LED class devices first: theirs are the names users have stored.
    add<SysfsLeds>(providers, access);
    return providers;
}

}  // namespace lumelo
