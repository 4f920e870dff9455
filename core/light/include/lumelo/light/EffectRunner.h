#pragma once

#include <functional>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/light/Glide.h"
#include "lumelo/runtime/CancellableTask.h"
#include "lumelo/runtime/Task.h"

namespace lumelo {

class GlowEngine;
class LogoDriver;

// One run of the engine's effect task: brings the backlight to the engine's
// on/off state, then plays the selected effect on the driver until cancelled.
// It starts on the engine's scheduler after `delayS` seconds (never within
// the constructor) and reads the engine's state as it goes. While the light
// is still it schedules nothing: it waits for a change of the engine's live
// inputs (brightness, agent activity, beats, loudness). While the light moves
// it checks the level every 10 ms. The engine owns it and must outlive it;
// destroying it stops it at once without touching the light.
class EffectRunner {
  public:
    EffectRunner(GlowEngine& engine, double delayS);
    ~EffectRunner();

    EffectRunner(const EffectRunner&) = delete;
    EffectRunner& operator=(const EffectRunner&) = delete;

    // Cooperative: a glide under way ends with `hold()` at the scheduler's
    // next turn and the run ends there.
    void cancel() { task_.cancel(); }
    bool isDone() const { return task_.isDone(); }

  private:
    Task run(double delayS);
    Task keyframeLoop();
    // Keeps the light at the brightness until cancelled or `stop` says so.
    Task steadyLoop(std::function<bool()> stop);
    Task musicLoop();
    Task agentsLoop();
    Task workingPass();
    Task needsYouPass();
    // Rests for `durationS` while the agents' activity stays `activity`.
    Task holdWhile(double durationS, AgentActivity activity);

    // Every movement of the light: the engine's flash limiter may make it
    // shallower. `returnsAfterS`, when not negative, says the light comes
    // back that long after it arrives (a flash), so room is kept for both.
    Task glideTo(double target, double durationS, GlideWatch watch = {}, double returnsAfterS = -1);
    CancellableTask::SleepAwaiter sleep(double durationS) { return task_.sleep(durationS); }
    // Until one of the engine's live inputs changes, or `durationS` passes.
    CancellableTask::ChangeAwaiter untilChange(double durationS = CancellableTask::forever) {
        return task_.untilChange(durationS);
    }
    bool cancelled() const { return task_.isCancelled(); }
    double musicRestLevel() const;

    GlowEngine& engine_;
    LogoDriver& driver_;
    CancellableTask task_;
    // Each a subscription to one of the engine's inputs, ended with the run.
    std::vector<std::function<void()>> unobserve_;
    // Whether the flash limiter made the last movement shallower.
    bool lastGlideLimited_ = false;
};

}  // namespace lumelo
