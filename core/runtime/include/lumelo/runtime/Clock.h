#pragma once

#include <functional>

namespace lumelo {

// A monotonic time source in seconds. The application passes the system's
// uptime; tests pass a fake clock that they advance themselves.
using Clock = std::function<double()>;

}  // namespace lumelo
