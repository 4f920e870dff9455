#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumelo/light/SwitchingDriver.h"
#include "lumelo/ports/LightProvider.h"
#include "lumelo/runtime/Observable.h"
#include "lumelo/runtime/Scheduler.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// Finds the light Lumelo drives and keeps it: the LED named by the setting
// "ledName" (the user's choice), else the first LED whose name marks a lid
// logo, else the simulated light. An LED the user did not choose is never
// touched unless it is a logo LED.
//
// When the LED refuses, fails or goes away, the light falls back to the
// simulated one and `status` says why. The LED is taken up again when it
// returns: while it is missing the chooser looks for it every 5 s (one read
// of the LED folder), and after a refusal or failed write it tries again at
// the next recheck() (the app calls it on every change of the light's state).
// Main thread only.
class LightChooser {
  public:
    struct Status {
        std::string ledName;  // the LED in use; empty for the simulated light
        std::string problem;  // why the LED that was wanted is not in use
        bool operator==(const Status&) const = default;
    };

    // Finds the light at once, among the lights of every provider in
    // `lights`. `defaults`, the providers and `scheduler` must outlive the
    // chooser.
    LightChooser(SettingsStore& defaults, LightProviders lights, Scheduler& scheduler, Clock clock);
    ~LightChooser();

    LightChooser(const LightChooser&) = delete;
    LightChooser& operator=(const LightChooser&) = delete;

    // The engine's driver, for GlowEngine::forThisComputer; once. The chooser
    // keeps switching the light inside it and must not outlive the engine's use of it.
    std::unique_ptr<SwitchingDriver> takeDriver();

    const Observable<Status>& status() const { return status_; }
    // The LED chosen in "ledName"; empty for Automatic.
    std::string chosenName() const;
    // Stores the choice ("" for Automatic, which removes the setting) and
    // switches to it; a light left behind is handed back to the system.
    void choose(const std::string& name);
    // Every light there is, with its kind.
    std::vector<LedInfo> lights() const { return lights_.list(); }
    // Looks again when the wanted LED is not in use because of a problem.
    void recheck();

    // Hears every switch of the light (the app restarts the effect on it).
    std::function<void()> onSwitch;

    static constexpr const char* ledNameKey = "ledName";
    static constexpr double lookAgainS = 5;

  private:
    std::optional<std::string> wantedLed() const;
    void find();
    void fault(const std::string& reason);
    void settle(Status status, std::unique_ptr<LogoDriver> next, SwitchingDriver::Leaving leaving);
    void watchForReturn(const std::string& name);
    void stopWatching();

    SettingsStore& defaults_;
    LightProviders lights_;
    Scheduler& scheduler_;
    std::unique_ptr<SwitchingDriver> owned_;
    SwitchingDriver* driver_;
    Observable<Status> status_{{}};
    // Faults of a client that is no longer in use are stale.
    int generation_ = 0;
    std::optional<Scheduler::TimerId> watch_;
};

// What the light is, in words: "Controlling the logo light (NAME)", the
// problem, or that the light is simulated.
std::string lightStatusText(const LightChooser::Status& status);

}  // namespace lumelo
