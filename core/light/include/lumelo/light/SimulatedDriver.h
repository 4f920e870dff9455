#pragma once

#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/Clock.h"

namespace lumelo {

// A numerical model of the hardware's fades, driven by an injected clock.
// There is no timer and no stored level: `level()` evaluates the current
// fade at `clock()`.
class SimulatedDriver final : public LogoDriver {
  public:
    explicit SimulatedDriver(Clock clock);

    bool isHardware() const override { return false; }
    bool isEnabled() const override { return isEnabled_; }
    void setEnabled(bool on) override { isEnabled_ = on; }
    double level() const override;
    void fade(bool towardLit, double durationS) override;
    void hold() override;
    void restoreSystemBehavior() override;
    void displayDidChange(bool) override {}

  private:
    bool isEnabled_ = true;
    Clock clock_;
    double fadeStart_;
    double fadeFrom_ = 1.0;
    bool headingLit_ = true;
    double fadeDuration_ = 0.3;
};

}  // namespace lumelo
