#pragma once

#include <functional>

namespace lumelo {

// Tells when the screens go to sleep and wake again. Each transition is
// reported once, however many system services announce it.
class ScreenSleepSource {
  public:
    virtual ~ScreenSleepSource() = default;

    virtual void setHandlers(std::function<void()> didSleep, std::function<void()> didWake) = 0;
};

}  // namespace lumelo
