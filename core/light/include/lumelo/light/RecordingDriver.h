#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/Clock.h"

namespace lumelo {

// One command given to a driver, stamped with the clock's time.
struct DriverCommand {
    enum class Kind { setEnabled, fade, hold, restoreSystemBehavior, displayDidChange };

    double timeS = 0;
    Kind kind = Kind::hold;
    bool flag = false;     // setEnabled's on, fade's towardLit, displayDidChange's isAwake
    double durationS = 0;  // fade only

    // "fade(towardLit: false, duration: 0.6000)", "hold()", ...; no time.
    std::string describe() const;
};

// Passes every call to another driver and reports each command to `sink`
// first. Used to watch what the engine does (tests, lumelo-trace).
class RecordingDriver final : public LogoDriver {
  public:
    using Sink = std::function<void(const DriverCommand&)>;

    RecordingDriver(std::unique_ptr<LogoDriver> inner, Clock clock, Sink sink);

    bool isHardware() const override { return inner_->isHardware(); }
    bool isEnabled() const override { return inner_->isEnabled(); }
    void setEnabled(bool on) override;
    double level() const override { return inner_->level(); }
    void fade(bool towardLit, double durationS) override;
    void hold() override;
    void restoreSystemBehavior() override;
    void displayDidChange(bool isAwake) override;

  private:
    void record(DriverCommand::Kind kind, bool flag = false, double durationS = 0);

    std::unique_ptr<LogoDriver> inner_;
    Clock clock_;
    Sink sink_;
};

}  // namespace lumelo
