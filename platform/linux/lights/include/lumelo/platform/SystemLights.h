#pragma once

#include <memory>
#include <vector>

#include "lumelo/ports/LightProvider.h"

namespace lumelo {

// Every kind of light this computer may have, one provider each, in the order
// a light's name is looked up (see LightProviders). The one place where a
// kind of light is registered; the application and `lumelo light` both take
// their lights from here.
std::vector<std::unique_ptr<LightProvider>> systemLights(const LightAccess& access);

}  // namespace lumelo
