#pragma once

namespace lumelo {

// Every driver starts a commanded fade this long after the command.
inline constexpr double fadeStartLatencyS = 0.018;

// The logo light as the hardware offers it: a backlight switch, a level, and
// spring-shaped fades toward fully lit or fully dark that start
// fadeStartLatencyS after the command. Intermediate levels are reached by
// freezing a fade (`hold`). Main thread only.
class LogoDriver {
  public:
    virtual ~LogoDriver() = default;

    // True only for a real LED; constant for the driver's life.
    virtual bool isHardware() const = 0;
    // Whether the logo backlight is switched on.
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool on) = 0;
    // The light level now, 0 (dark) ... 1 (fully lit).
    virtual double level() const = 0;
    // Starts a fade from the current level toward 1 (towardLit) or 0 whose
    // full swing lasts `durationS`; replaces any motion under way.
    virtual void fade(bool towardLit, double durationS) = 0;
    // Freezes the light at its current level.
    virtual void hold() = 0;
    // Hands the light back to the system: lit, normal behaviour.
    virtual void restoreSystemBehavior() = 0;
    // The screens went to sleep (false) or woke (true).
    virtual void displayDidChange(bool isAwake) = 0;
};

}  // namespace lumelo
