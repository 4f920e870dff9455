#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lumelo {

// The value of one brightness property: a number (written as a double, or as
// a whole number per keyboard backlight), a text, or a dictionary of numbers.
using BrightnessDictionary = std::map<std::string, double, std::less<>>;
using BrightnessValue = std::variant<double, std::int64_t, std::string, BrightnessDictionary>;

// The four properties through which the hardware driver reaches a light.
namespace brightness_key {
// Read and written: 0 means the light's backlight is off, anything else on.
inline constexpr std::string_view backlightMode = "LEBacklightMode";
// Written: 2 heads the light toward lit, 1 toward dark; a change starts a fade.
inline constexpr std::string_view logicalState = "DisplayLogicalState";
// Written: the swing of the next fade in seconds; 1e9 freezes the light, 0
// hands it back to the system.
inline constexpr std::string_view fadeDuration = "LEPWMFactorFadeDuration";
// Read: a dictionary whose entry "Factor" is the level now, 0...1.
inline constexpr std::string_view levelState = "LEPWMState";
inline constexpr std::string_view levelFactor = "Factor";
}  // namespace brightness_key

// The light as a set of properties, read and written by key. Implemented by
// the platform (an LED class device on Linux) and by a recording fake in tests.
// Results of writes are not reported: a client that fails says so its own way.
// Main thread only.
class BrightnessClient {
  public:
    virtual ~BrightnessClient() = default;

    // The property's value now; empty when the client has none.
    virtual std::optional<BrightnessValue> copyProperty(std::string_view key) = 0;
    virtual void setProperty(std::string_view key, const BrightnessValue& value) = 0;

    // Whether the client can write a property of one keyboard backlight.
    virtual bool canSetKeyboardProperty() const = 0;
    // Writes a property of the keyboard backlight `keyboardId` (see keyboardIds()).
    virtual void setKeyboardProperty(std::string_view key, const BrightnessValue& value,
                                     std::uint64_t keyboardId) = 0;
    // The keyboard backlights that follow the light's logical state; possibly empty.
    virtual std::vector<std::uint64_t> keyboardIds() = 0;
};

// The number in `value`, when it holds one.
std::optional<double> brightnessNumber(const BrightnessValue& value);

}  // namespace lumelo
