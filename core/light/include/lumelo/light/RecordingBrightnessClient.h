#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "lumelo/light/BrightnessClient.h"

namespace lumelo {

// A BrightnessClient for tests: reads answer from `properties` (a missing key
// reads as nothing), writes land there too and are logged in order as text,
// "LEPWMFactorFadeDuration = 0.5" or, per keyboard, "DisplayLogicalState[7] = 2".
// Doubles always show a decimal point or an exponent, whole numbers never.
class RecordingBrightnessClient final : public BrightnessClient {
  public:
    std::map<std::string, BrightnessValue, std::less<>> properties;
    std::vector<std::uint64_t> keyboards;
    bool hasKeyboardMethod = true;
    std::vector<std::string> writes;
    // Hears each write as it is logged (it outlives the client if need be).
    std::function<void(const std::string&)> onWrite;

    std::optional<BrightnessValue> copyProperty(std::string_view key) override;
    void setProperty(std::string_view key, const BrightnessValue& value) override;
    bool canSetKeyboardProperty() const override { return hasKeyboardMethod; }
    void setKeyboardProperty(std::string_view key, const BrightnessValue& value,
                             std::uint64_t keyboardId) override;
    std::vector<std::uint64_t> keyboardIds() override { return keyboards; }

  private:
    void log(std::string write);
};

// "2.0", "1e+09", "2", "Factor: 0.5", "\"text\"".
std::string describe(const BrightnessValue& value);

}  // namespace lumelo
