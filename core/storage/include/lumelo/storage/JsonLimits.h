#pragma once

#include <cstddef>

namespace lumelo {

// JSON nested deeper than this is refused as unreadable, in the agents' files
// and in Lumelo's own: a hostile or broken file must not cost the stack (or,
// pretty-printed, gigabytes).
inline constexpr int maxJsonNestingDepth = 512;

}  // namespace lumelo
