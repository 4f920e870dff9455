/*
 * Keeps one capture run of system audio going on the main thread and turns what its tap reports
 * into beats, loudness and a status. Each start makes a fresh Run and a tap whose sinks hold only
 * a weak pointer to that Run. Every call from the audio thread is posted to the main thread and
 * dropped there once endRun has released the Run, so late news of an ended run never reaches the
 * callbacks. A start must answer within startTimeLimitS, and a failed start is retried after a
 * delay that doubles up to maxRetryS. A run that breaks while listening is restarted once per
 * restartWindowS before it counts as failed.
 */
#include "lumelo/music/MusicListener.h"

#include <algorithm>
#include <utility>

namespace lumelo::music {

MusicListener::MusicListener(Environment environment, std::function<void(double)> onBeat,
                             std::function<void(double)> onLoudness)
    : env_(std::move(environment)),
      onBeat_(std::move(onBeat)),
      onLoudness_(std::move(onLoudness)) {}

// Releases the run before `this` goes away, so posted work still queued finds it expired and never
// touches the listener; unlike stop(), no silence or status is sent.
MusicListener::~MusicListener() {
    cancelRetry();
    endRun();
}

AudioTap::Sinks MusicListener::sinksFor(const std::shared_ptr<Run>& run) {
    const std::weak_ptr<Run> weakRun = run;
    // These run on the audio thread: they read the clock and post, nothing else.
    return {
        .onBeat =
            [this, weakRun](double strength, double delayS) {
                // The due time is fixed on the audio thread, so the time the post waits in the
                // main thread's queue comes out of the delay: sent at 100 with 0.25 s and picked
                // up at 100.05, the beat still shows at 100.25.
                const double dueS = env_.clock() + delayS;
                env_.post([this, weakRun, dueS, strength] {
                    // The run ended while this waited in the queue: its news is dropped.
                    if (weakRun.expired()) {
                        return;
                    }
                    deliverLater(weakRun, dueS, [this, strength] { onBeat_(strength); });
                });
            },
        .onLoudness =
            [this, weakRun](double level, double delayS) {
                const double dueS = env_.clock() + delayS;
                env_.post([this, weakRun, dueS, level] {
                    if (weakRun.expired()) {
                        return;
                    }
                    deliverLater(weakRun, dueS, [this, level] { onLoudness_(level); });
                });
            },
        .onHearing =
            [this, weakRun](bool hearing) {
                env_.post([this, weakRun, hearing] {
                    if (!weakRun.expired()) {
                        heard(hearing);
                    }
                });
            },
        .onOutputChange =
            [this, weakRun] {
                env_.post([this, weakRun] {
                    if (!weakRun.expired()) {
                        outputChanged();
                    }
                });
            },
        .onFailure =
            [this, weakRun](const TapError& error) {
                env_.post([this, weakRun, error] {
                    if (!weakRun.expired()) {
                        failedWhileRunning(error);
                    }
                });
            },
        .onStarted =
            [this, weakRun](const std::optional<TapError>& error) {
                env_.post([this, weakRun, error] {
                    if (!weakRun.expired()) {
                        started(error);
                    }
                });
            },
    };
}

// The posted work touches `this` only once it knows the run is alive: the
// listener drops its run before it goes away.
void MusicListener::deliverLater(const std::weak_ptr<Run>& run, double dueS,
                                 std::function<void()> fn) {
    // The run is checked again when the timer fires, since it may end in between; a due time
    // already past gives a negative delay, which the tests expect at the scheduler's next advance.
    env_.scheduler.schedule(dueS - env_.clock(), [run, fn = std::move(fn)] {
        if (!run.expired()) {
            fn();
        }
    });
}

std::string MusicListener::startTimedOutMessage() {
    // The cast drops any fraction, so a limit of 3 s reads "3 seconds".
    return "Couldn't listen to system audio: the sound server did not answer within " +
           std::to_string(static_cast<int>(startTimeLimitS)) + " seconds.";
}

void MusicListener::start() {
    // A tap exists both while starting and while listening, so a second start does nothing in
    // either case.
    if (tap_) {
        return;
    }
    cancelRetry();
    run_ = std::make_shared<Run>();
    hearing_ = false;
    tap_ = env_.makeTap(sinksFor(run_));
    // Set before the tap starts: started() takes the absence of a timer to mean the answer came
    // too late or was already handled.
    startTimer_ = env_.scheduler.schedule(startTimeLimitS, [this] {
        startTimer_.reset();
        startFailed(startTimedOutMessage());
    });
    tap_->start();
}

void MusicListener::started(const std::optional<TapError>& error) {
    if (!startTimer_) {
        return;  // already running: a tap reports its start once
    }
    env_.scheduler.cancel(*startTimer_);
    startTimer_.reset();
    if (error) {
        startFailed(error->description());
        return;
    }
    // The output delay is read only here, once per successful start; an output change goes through
    // a new start to read it again.
    outputDelay_.set(tap_->outputDelay());
    listeningSinceS_ = env_.clock();
    status_.set(Status::listening(hearing_));
}

void MusicListener::startFailed(std::string message) {
    // endRun rather than endCapture: the status goes straight to failed without showing off, and
    // restartedAtS_ survives, so a restart that fails still counts.
    endRun();
    failed(std::move(message));
}

// The status keeps the reason until a try succeeds.
void MusicListener::failed(std::string message) {
    status_.set(Status::failed(std::move(message)));
    retryLater();
}

void MusicListener::retryLater() {
    cancelRetry();
    // The doubling comes after scheduling, so this try uses the old delay; the tests expect tries
    // 1, 2, 4, 8 and 16 s apart, then every 30 s.
    retryTimer_ = env_.scheduler.schedule(retryDelayS_, [this] {
        retryTimer_.reset();
        start();
    });
    retryDelayS_ = std::min(retryDelayS_ * 2, maxRetryS);
}

void MusicListener::cancelRetry() {
    if (retryTimer_) {
        env_.scheduler.cancel(*retryTimer_);
        retryTimer_.reset();
    }
}

// The news may overtake the start's: then the start shows it.
void MusicListener::heard(bool hearing) {
    hearing_ = hearing;
    if (!startTimer_) {
        status_.set(Status::listening(hearing));
    }
}

void MusicListener::outputChanged() {
    // endCapture clears restartedAtS_, so a break after an output change may again be restarted at
    // once.
    endCapture();
    start();
}

void MusicListener::failedWhileRunning(const TapError& error) {
    const double nowS = env_.clock();
    // A run that listened at least maxRetryS resets the backoff, so if the restart fails the next
    // try comes after firstRetryS rather than after the grown delay.
    if (listeningSinceS_ && nowS - *listeningSinceS_ >= maxRetryS) {
        retryDelayS_ = firstRetryS;  // it ran well: a new trouble
    }
    if (!restartedAtS_ || nowS - *restartedAtS_ >= restartWindowS) {
        // The output or the sound server changed under us: start over once.
        endCapture();
        // Set after endCapture, which clears it.
        restartedAtS_ = nowS;
        start();
        return;
    }
    endCapture();
    failed(error.description());
}

void MusicListener::endRun() {
    // Cancelled here as well, so a stop or timeout during a start leaves nothing waiting.
    if (startTimer_) {
        env_.scheduler.cancel(*startTimer_);
        startTimer_.reset();
    }
    listeningSinceS_.reset();
    // Dropping the run expires the weak pointer held by every sink and every piece of queued work
    // of this run.
    run_.reset();
    if (tap_) {
        tap_->stop();
        tap_.reset();
    }
}

void MusicListener::stop() {
    cancelRetry();
    // A stop ends the backoff: the next failure retries after firstRetryS again.
    retryDelayS_ = firstRetryS;
    endCapture();
}

void MusicListener::endCapture() {
    endRun();
    restartedAtS_.reset();
    outputDelay_.set(0);
    // Silence is sent at once, not after the output delay, and even when nothing was running.
    onLoudness_(0);
    status_.set(Status::off());
}

}  // namespace lumelo::music
