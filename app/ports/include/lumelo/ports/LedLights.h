#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumelo/light/BrightnessClient.h"

namespace lumelo {

// What an LED is for, as far as its name and its device tell.
enum class LedKind { logo, keyboardBacklight, usbLight, other };

// "logo", "keyboard backlight", "USB light", "other".
inline std::string_view ledKindTitle(LedKind kind) {
    switch (kind) {
        case LedKind::logo:
            return "logo";
        case LedKind::keyboardBacklight:
            return "keyboard backlight";
        case LedKind::usbLight:
            return "USB light";
        case LedKind::other:
            break;
    }
    return "other";
}

struct LedInfo {
    std::string name;
    LedKind kind = LedKind::other;

    bool operator==(const LedInfo&) const = default;
};

// The computer's LEDs as lights the hardware driver can drive. Main thread only.
class LedLights {
  public:
    virtual ~LedLights() = default;

    // Every LED there is now, sorted by name.
    virtual std::vector<LedInfo> list() const = 0;

    struct Opening {
        std::unique_ptr<BrightnessClient> client;  // null when the LED cannot be driven
        std::string problem;                       // why not: a sentence for the user
    };
    // A client that drives the LED `name`. Later, from the event loop and at
    // most once, `onFault` hears why the LED stopped answering (a sentence for
    // the user); the client writes nothing more after that.
    virtual Opening open(const std::string& name, std::function<void(std::string)> onFault) = 0;
};

}  // namespace lumelo
