#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lumelo/light/BrightnessClient.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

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

// What every provider is made with.
struct LightAccess {
    Scheduler& scheduler;
    Clock clock;
    // False where lights are only listed, never driven (`lumelo light`), so
    // nothing is reached that only driving needs (the system bus).
    bool drive = true;
};

// One kind of light the hardware driver can drive: the computer's LED class
// devices, say, or USB lights of a make. A provider lists the lights of its
// kind and opens one by name; a new kind is one more provider, registered
// with the others in the one place that makes them (the platform's
// systemLights()). Main thread only.
class LightProvider {
  public:
    virtual ~LightProvider() = default;

    // A short word naming the kind, for logs and tests: "leds".
    virtual std::string_view id() const = 0;
    // The kind in words: "LED class devices".
    virtual std::string_view displayName() const = 0;

    // Every light of this kind there is now, sorted by name.
    virtual std::vector<LedInfo> list() const = 0;

    struct Opening {
        std::unique_ptr<BrightnessClient> client;  // null when the light cannot be driven
        std::string problem;                       // why not: a sentence for the user
    };
    // A client that drives the light `name`. Later, from the event loop and
    // at most once, `onFault` hears why the light stopped answering (a
    // sentence for the user); the client writes nothing more after that.
    virtual Opening open(const std::string& name, std::function<void(std::string)> onFault) = 0;
};

// The lights of every provider as one list, for whoever chooses among them.
// A name belongs to the first provider that lists it, so the names of the
// first kind stay what they were when another kind joins. It does not own the
// providers. Main thread only.
class LightProviders {
  public:
    LightProviders() = default;
    LightProviders(std::initializer_list<LightProvider*> providers);
    explicit LightProviders(const std::vector<std::unique_ptr<LightProvider>>& providers);

    const std::vector<LightProvider*>& providers() const { return providers_; }

    // Every light of every provider, sorted by name.
    std::vector<LedInfo> list() const;
    // Opens `name` with the provider that lists it; a light that no provider
    // lists now goes to the first provider (the one whose names users have
    // long stored), which says why it is not there.
    LightProvider::Opening open(const std::string& name,
                                std::function<void(std::string)> onFault) const;

  private:
    std::vector<LightProvider*> providers_;
};

}  // namespace lumelo
