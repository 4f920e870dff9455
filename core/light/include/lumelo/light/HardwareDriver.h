#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lumelo/light/BrightnessClient.h"
#include "lumelo/light/LogoDriver.h"

namespace lumelo {

// The LogoDriver of a real light, spoken to through the four properties of a
// BrightnessClient. The light fades by itself toward the logical state it is
// given; the driver freezes it by flipping that state with a fade of 1e9 s,
// so every fade starts a fresh curve from the level reached. Heading the light
// dark re-asserts the keyboard backlights as lit, so that only the light dims.
// Main thread only.
class HardwareDriver final : public LogoDriver {
  public:
    // A driver over `client`, or none when the client shows no light: its
    // backlight mode does not read as a number. Creation writes nothing.
    static std::unique_ptr<HardwareDriver> create(std::unique_ptr<BrightnessClient> client);

    bool isHardware() const override { return true; }
    // True unless the backlight mode reads as a number whose whole part is 0.
    bool isEnabled() const override;
    void setEnabled(bool on) override;
    // The level the client reports, else 1 while enabled and 0 otherwise.
    double level() const override;
    void fade(bool towardLit, double durationS) override;
    void hold() override;
    // Lit over 0.4 s, then the light goes back to the system's own behaviour.
    void restoreSystemBehavior() override;
    void displayDidChange(bool isAwake) override;

    BrightnessClient& client() { return *client_; }

  private:
    HardwareDriver(std::unique_ptr<BrightnessClient> client, std::vector<std::uint64_t> keyboardIds,
                   bool canSetKeyboards);

    void setHeading(bool lit);
    void setKeyboards(std::int64_t state);

    std::unique_ptr<BrightnessClient> client_;
    std::vector<std::uint64_t> keyboardIds_;
    bool canSetKeyboards_;
    // The logical state last written; unset until the first write and after
    // the screens sleep or wake.
    std::optional<bool> headingLit_;
};

}  // namespace lumelo
