#pragma once

#include <string_view>

// The keys under which the engine saves the light's state, read back by the
// engine at launch and, read-only, by the desktop widget and `lumelo status`.
namespace lumelo::glow_settings {

inline constexpr std::string_view isOnKey = "isOn";
inline constexpr std::string_view brightnessKey = "brightness";
inline constexpr std::string_view effectKey = "effect";
inline constexpr std::string_view speedKey = "speed";
// "Reduce flashing", the user's own switch (the desktop may ask for it too).
inline constexpr std::string_view reduceFlashingKey = "reduceFlashing";

}  // namespace lumelo::glow_settings
