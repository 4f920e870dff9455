#pragma once

#include <functional>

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
// the constructor) and reads the engine's state as it goes. The engine owns
// it and must outlive it; destroying it stops it at once without touching
// the light.
class EffectRunner {
  public:
    EffectRunner(GlowEngine& engine, double delayS);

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

    Task glideTo(double target, double durationS, GlideWatch watch = {});
    CancellableTask::SleepAwaiter sleep(double durationS) { return task_.sleep(durationS); }
    bool cancelled() const { return task_.isCancelled(); }
    double musicRestLevel() const;

    GlowEngine& engine_;
    LogoDriver& driver_;
    CancellableTask task_;
};

}  // namespace lumelo
