#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumelo::music {

// Why a capture could not start or stopped working: the step that failed,
// worded to follow "Couldn't", and the sound system's status code.
struct TapError {
    std::string action;
    std::int32_t status = 0;

    // "Couldn't <action> (error <status>)." as the music panel shows it.
    std::string description() const;

    bool operator==(const TapError&) const = default;
};

// One capture run of everything the computer plays, analysed into beats and
// loudness. Created for one run, started once, stopped, then dropped.
//
// The sinks are called on the capture's own audio thread and must only hand
// work over to the main thread; they must not call back into the tap.
class AudioTap {
  public:
    struct Sinks {
        // A beat's strength (0...1) and how many seconds from now it should show.
        std::function<void(double strength, double delayS)> onBeat;
        // The loudness level (0...1) and how many seconds from now it should show.
        std::function<void(double level, double delayS)> onLoudness;
        // Sound began to be heard, or nothing was heard for a second of
        // audio (or nothing plays any more); called on each change.
        std::function<void(bool hearing)> onHearing;
        // The system's default output changed while capturing.
        std::function<void()> onOutputChange;
        // The running capture broke (its sound server went away, its source
        // vanished); nothing more arrives from this run.
        std::function<void(const TapError&)> onFailure;
        // The start is done: no error when capturing, else why it failed.
        // Called once per start; on the calling thread before `start`
        // returns when the start fails at once.
        std::function<void(const std::optional<TapError>&)> onStarted;
    };

    virtual ~AudioTap() = default;

    // Begins setting up the capture and returns without waiting for the
    // sound system, which may be slow or frozen; `onStarted` tells how it
    // went. A failed start leaves what it created for `stop` to release.
    // Main thread.
    virtual void start() = 0;
    // Releases everything `start` created; no sink is called once it returns.
    // Safe after a partial start and more than once. Main thread.
    virtual void stop() = 0;
    // Seconds from the moment a sample is captured to the moment it leaves the
    // speakers, as measured by a start that succeeded.
    virtual double outputDelay() const = 0;
};

}  // namespace lumelo::music
