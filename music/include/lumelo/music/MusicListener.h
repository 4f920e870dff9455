#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "lumelo/music/AudioTap.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Observable.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo::music {

// The front end of music capture: starts and stops capture runs, delivers
// their beats and loudness on the main thread at the moment they should show,
// follows whether sound is heard and the system's default output, and
// publishes what it is doing for the views. Main thread only. It runs no timer
// of its own while listening: the tap says when sound starts and stops.
class MusicListener {
  public:
    // What the listener is doing. Equal when case and payload are equal.
    class Status {
      public:
        enum class Kind { listening, failed, off };

        static Status off() { return Status(Kind::off, false, {}); }
        static Status listening(bool hearingSound) {
            return Status(Kind::listening, hearingSound, {});
        }
        static Status failed(std::string message) {
            return Status(Kind::failed, false, std::move(message));
        }

        Kind kind() const { return kind_; }
        // While listening: sound was seen during the last second of audio.
        bool hearingSound() const { return hearingSound_; }
        // When failed: the error's description.
        const std::string& message() const { return message_; }

        bool operator==(const Status&) const = default;

      private:
        Status(Kind kind, bool hearingSound, std::string message)
            : kind_(kind), hearingSound_(hearingSound), message_(std::move(message)) {}

        Kind kind_;
        bool hearingSound_;
        std::string message_;
    };

    // Builds a fresh, unstarted tap for one capture run around its sinks.
    using TapFactory = std::function<std::unique_ptr<AudioTap>(AudioTap::Sinks)>;
    // Runs a function on the main thread soon; callable from any thread.
    using MainThreadPost = std::function<void(std::function<void()>)>;

    struct Environment {
        // Main-thread timers for the start's time limit and the delayed deliveries.
        Scheduler& scheduler;
        // Monotonic seconds, read on the audio thread as well.
        Clock clock;
        MainThreadPost post;
        TapFactory makeTap;
    };

    // A run that breaks is restarted once; when the restarted run breaks
    // again within this many seconds, the listener reports the failure.
    static constexpr double restartWindowS = 1.0;
    // After a failure the listener tries again by itself, first after
    // firstRetryS, each time twice as long after, at most after maxRetryS,
    // until a start succeeds or it is stopped. A run that lasted maxRetryS
    // starts the count afresh when it breaks.
    static constexpr double firstRetryS = 1.0;
    static constexpr double maxRetryS = 30.0;
    // Seconds a start may take before it counts as failed: a sound server
    // that answers does so in a fraction of that, a frozen one never.
    static constexpr double startTimeLimitS = 3.0;
    // The status of a start that ran out of time.
    static std::string startTimedOutMessage();

    // `onBeat` gets each beat's strength and `onLoudness` each loudness level,
    // both 0...1, on the main thread.
    MusicListener(Environment environment, std::function<void(double)> onBeat,
                  std::function<void(double)> onLoudness);
    // Ends any capture without calling the callbacks.
    ~MusicListener();

    MusicListener(const MusicListener&) = delete;
    MusicListener& operator=(const MusicListener&) = delete;

    // Starts a capture run unless one is running or starting; returns at
    // once. The status becomes `listening` once the capture runs; a start
    // that fails, or takes longer than `startTimeLimitS`, leaves the
    // listener `failed` with the reason while it waits to try again (see
    // firstRetryS); calling again retries at once.
    void start();
    // Ends any capture and any retrying, sends loudness 0 at once and
    // returns to `off`.
    void stop();

    const Observable<Status>& status() const { return status_; }
    // Latency of the output as measured by the last start, in seconds.
    const Observable<double>& outputDelay() const { return outputDelay_; }

  private:
    struct Run {};

    AudioTap::Sinks sinksFor(const std::shared_ptr<Run>& run);
    void deliverLater(const std::weak_ptr<Run>& run, double dueS, std::function<void()> fn);
    void started(const std::optional<TapError>& error);
    void startFailed(std::string message);
    void heard(bool hearing);
    void outputChanged();
    void failedWhileRunning(const TapError& error);
    void failed(std::string message);
    void retryLater();
    void cancelRetry();
    void endCapture();
    void endRun();

    Environment env_;
    std::function<void(double)> onBeat_;
    std::function<void(double)> onLoudness_;
    Observable<Status> status_{Status::off()};
    Observable<double> outputDelay_{0};
    std::unique_ptr<AudioTap> tap_;
    // Alive exactly while `tap_` runs; deliveries and notifications of a run
    // hold it weakly, so those of an ended run (or a gone listener) do nothing.
    std::shared_ptr<Run> run_;
    // Pending while a start has not told how it went.
    std::optional<Scheduler::TimerId> startTimer_;
    // What the running tap last said about hearing sound.
    bool hearing_ = false;
    // When a broken run was last restarted, until the listener stops.
    std::optional<double> restartedAtS_;
    // When the running capture started listening.
    std::optional<double> listeningSinceS_;
    // The next try after a failure, while one is waiting; the wait after it.
    std::optional<Scheduler::TimerId> retryTimer_;
    double retryDelayS_ = firstRetryS;
};

}  // namespace lumelo::music
