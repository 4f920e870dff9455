#pragma once

#include <functional>

namespace lumelo {

// Whether the desktop asks applications for reduced motion. The handler
// hears the desktop's answer once it is known, then every change; no
// answer (no such setting, nobody to ask) means no preference.
class MotionPreference {
  public:
    virtual ~MotionPreference() = default;

    virtual void setHandler(std::function<void(bool reduced)> handler) = 0;
};

}  // namespace lumelo
