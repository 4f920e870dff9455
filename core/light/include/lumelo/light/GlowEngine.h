#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/light/FlashLimiter.h"
#include "lumelo/light/GlowCommand.h"
#include "lumelo/light/GlowEffect.h"
#include "lumelo/light/LogoDriver.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Observable.h"
#include "lumelo/runtime/Scheduler.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

class EffectRunner;

// The one owner of the logo light: on/off, brightness, effect and speed (saved
// in the settings store under "isOn", "brightness", "effect", "speed"), the
// live inputs of the music and agents effects, and the one runner task that
// animates the light through the driver. Main thread only; the runner runs on
// the main thread too, through `scheduler`.
class GlowEngine {
  public:
    // Loads the four settings; touches neither the light nor the runner.
    // `defaults` and `scheduler` must outlive the engine.
    GlowEngine(std::unique_ptr<LogoDriver> driver, SettingsStore& defaults, Clock clock,
               Scheduler& scheduler);
    // Cancels the runner without touching the light (call shutdown() first to
    // hand the light back).
    ~GlowEngine();

    GlowEngine(const GlowEngine&) = delete;
    GlowEngine& operator=(const GlowEngine&) = delete;

    // The engine of this computer's light: over `light`, the driver of the
    // light the platform found (hardware, or one that may become hardware
    // later, see SwitchingDriver), otherwise over a simulated driver on `clock`.
    static std::unique_ptr<GlowEngine> forThisComputer(SettingsStore& defaults,
                                                       Scheduler& scheduler, Clock clock,
                                                       std::unique_ptr<LogoDriver> light = nullptr);

    LogoDriver& driver() { return *driver_; }
    const LogoDriver& driver() const { return *driver_; }

    // Observable state; change it through the operations below.
    const Observable<bool>& isOn() const { return isOn_; }
    const Observable<double>& brightness() const { return brightness_; }  // 0.05...1
    const Observable<GlowEffect>& effect() const { return effect_; }
    const Observable<double>& speed() const { return speed_; }  // 0.5...2
    const Observable<AgentActivity>& agentActivity() const { return agentActivity_; }

    // Called synchronously after on/off or effect changes, and after every
    // brightness assignment.
    void setOnStateChange(std::function<void()> callback) { onStateChange_ = std::move(callback); }
    void setOnBrightnessChange(std::function<void()> callback) {
        onBrightnessChange_ = std::move(callback);
    }

    void setOn(bool on);
    void setBrightness(double brightness);
    void setEffect(GlowEffect effect);
    void setSpeed(double speed);
    void setAgentActivity(AgentActivity activity) { agentActivity_.set(activity); }
    // The light's part of a command: on, off, toggle, an effect, a brightness
    // in percent. Opening a window is not the light's: "open" does nothing.
    void perform(const GlowCommand& command);

    // Live music inputs, clamped to 0...1; they never restart the runner.
    // The count and the loudness notify their changes (the runner waits for
    // them); the strength is read with the count.
    void registerBeat(double strength);
    void setMusicLoudness(double loudness);
    const Observable<std::int64_t>& beatCount() const { return beatCount_; }
    double beatStrength() const { return beatStrength_; }
    const Observable<double>& musicLoudness() const { return musicLoudness_; }

    // Runner control. Restarting (start(), and the setters above) cancels the
    // current runner, which takes one last step (its glide's hold) at the
    // scheduler's next turn, just before the new one begins. Stopping
    // (shutdown(), displayWillSleep()) ends the runner at once: no runner
    // commands the driver afterwards.
    void start();
    // Stops the runner, then hands a switched-on light back to the system.
    void shutdown();
    // Stops the runner and tells the driver.
    void displayWillSleep();
    // Tells the driver, then starts a runner that waits 1.5 s first.
    void displayDidWake();

    // 0 while the backlight is off, else the driver's level clamped to 0...1.
    double liveLevel() const;

    // "Reduce flashing": the user's switch, saved as "reduceFlashing", or
    // the desktop's wish for reduced motion (not saved). Either one makes
    // the light calmer at once; neither restarts the runner.
    const Observable<bool>& reduceFlashing() const { return reduceFlashing_; }
    const Observable<bool>& desktopReducesMotion() const { return desktopReducesMotion_; }
    bool flashingReduced() const { return reduceFlashing_ || desktopReducesMotion_; }
    void setReduceFlashing(bool on);
    void setDesktopReducesMotion(bool on);
    // Between the effects and the driver: every movement of the light asks it first.
    FlashLimiter& flashLimiter() { return flashLimiter_; }

    const Clock& clock() const { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    // Where the candle draws its programs from; seed it to replay one exactly.
    GlowRandom& random() { return random_; }

  private:
    void restartRunner(double delayS);
    void stopRunner();
    void write(std::string_view key, SettingValue value);
    void applyFlashCap();

    std::unique_ptr<LogoDriver> driver_;
    Observable<bool> isOn_{true};
    Observable<double> brightness_{1.0};
    Observable<GlowEffect> effect_{GlowEffect::steady};
    Observable<double> speed_{1.0};
    std::function<void()> onStateChange_;
    std::function<void()> onBrightnessChange_;
    SettingsStore& defaults_;
    Clock clock_;
    Scheduler& scheduler_;
    Observable<std::int64_t> beatCount_{0};
    double beatStrength_ = 1.0;
    Observable<double> musicLoudness_{0.0};
    Observable<AgentActivity> agentActivity_{AgentActivity::idle};
    GlowRandom random_;
    Observable<bool> reduceFlashing_{false};
    Observable<bool> desktopReducesMotion_{false};
    FlashLimiter flashLimiter_;
    // The runner task (see EffectRunner.h); at most one at a time.
    std::unique_ptr<EffectRunner> runner_;
    // Runners cancelled by a restart that have yet to take their last step.
    std::vector<std::unique_ptr<EffectRunner>> retired_;
};

}  // namespace lumelo
