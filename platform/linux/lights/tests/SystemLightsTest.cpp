// Every kind of light that declares itself to the build is registered with
// systemLights(), once, and the LED class devices stay first.
#include "lumelo/platform/SystemLights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

TEST(SystemLights, EveryDeclaredKindOfLightIsRegisteredOnce) {
    std::vector<std::string> declared;
    std::istringstream ids(LUMELO_LIGHT_PROVIDER_IDS);
    for (std::string id; std::getline(ids, id, ',');) {
        declared.push_back(id);
    }
    ASSERT_FALSE(declared.empty());

    VirtualScheduler scheduler;
    const auto providers = systemLights({scheduler, scheduler.clock(), false});
    std::vector<std::string> registered;
    for (const auto& provider : providers) {
        registered.emplace_back(provider->id());
        EXPECT_FALSE(provider->displayName().empty()) << provider->id();
    }
    EXPECT_EQ(std::set(registered.begin(), registered.end()).size(), registered.size())
        << "a kind registered twice";
    std::sort(declared.begin(), declared.end());
    auto sorted = registered;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, declared)
        << "each folder of a kind of light has its line in SystemLights.cpp";

    // The names users stored are LED names: that kind is asked first.
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered.front(), "leds");
}

}  // namespace
}  // namespace lumelo
