#pragma once

#include <memory>

#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/Clock.h"

namespace lumelo {

// The light in use when it can change while the engine runs: a hardware
// driver while a real light answers, otherwise a simulated one. The engine
// holds this driver for life; every call goes to the driver inside, and
// `isHardware` is that driver's (it changes only through switchTo). Main
// thread only.
class SwitchingDriver final : public LogoDriver {
  public:
    // What becomes of the light left behind by a switch.
    enum class Leaving {
        handBack,  // it still answers: hand it back to the system if it is on
        abandon,   // it is gone or refuses: leave it alone
    };

    // Starts on a simulated light on `clock`.
    explicit SwitchingDriver(Clock clock);

    // Continues on `next`, or on a fresh simulated light when it is null. The
    // backlight switch carries over to the new light; its level is the new
    // light's own until the next fade.
    void switchTo(std::unique_ptr<LogoDriver> next, Leaving leaving);

    const LogoDriver& current() const { return *current_; }

    bool isHardware() const override { return current_->isHardware(); }
    bool isEnabled() const override { return current_->isEnabled(); }
    void setEnabled(bool on) override { current_->setEnabled(on); }
    double level() const override { return current_->level(); }
    void fade(bool towardLit, double durationS) override { current_->fade(towardLit, durationS); }
    void hold() override { current_->hold(); }
    void restoreSystemBehavior() override { current_->restoreSystemBehavior(); }
    void displayDidChange(bool isAwake) override { current_->displayDidChange(isAwake); }

  private:
    Clock clock_;
    std::unique_ptr<LogoDriver> current_;
};

}  // namespace lumelo
