#pragma once

#include <map>

#include "lumelo/light/RecordingBrightnessClient.h"
#include "lumelo/ports/LightProvider.h"

namespace lumelo {

// LEDs in memory, for tests and tools. Every LED in `leds` opens as a
// recording client whose backlight is on, unless `problems` names it.
class MemoryLedLights final : public LightProvider {
  public:
    std::string_view id() const override { return "memory"; }
    std::string_view displayName() const override { return "LEDs in memory"; }

    std::vector<LedInfo> leds;
    std::map<std::string, std::string> problems;  // LED name → why it does not open
    std::vector<std::string> opened;              // every open, in order

    std::vector<LedInfo> list() const override { return leds; }
    Opening open(const std::string& name, std::function<void(std::string)> onFault) override;

    // The client of the last open of `name`; valid while its driver lives.
    RecordingBrightnessClient* client(const std::string& name) const;
    // Tells the last open of `name` that the LED stopped answering.
    void fault(const std::string& name, const std::string& reason);

  private:
    std::map<std::string, RecordingBrightnessClient*> clients_;
    std::map<std::string, std::function<void(std::string)>> faults_;
};

}  // namespace lumelo
