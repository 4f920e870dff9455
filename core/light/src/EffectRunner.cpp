#include "lumelo/light/EffectRunner.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "lumelo/light/GlowEngine.h"

namespace lumelo {

namespace {
// With flashing reduced, a beat lifts the light this far above its rest at
// most (a swing needs 0.10), rising and falling over these times (so that
// it is back before the next beat can come). A flash made shallow falls
// back as fast.
constexpr double swellDepth = 0.06;
constexpr double swellRiseS = 0.09;
constexpr double swellFallS = 0.11;
// With flashing reduced, the needs-you blink: one flash in two seconds.
constexpr double slowBlinkMoveS = 0.3;
constexpr double slowBlinkHoldS = 0.7;

// Subscribes `task` to the changes of `value`; returns the unsubscription.
template <class T>
std::function<void()> wakeOnChange(const Observable<T>& value, CancellableTask& task) {
    const auto id = value.observe([&task](const T&) { task.notifyChange(); });
    return [&value, id] { value.unobserve(id); };
}
}  // namespace

EffectRunner::EffectRunner(GlowEngine& engine, double delayS)
    : engine_(engine), driver_(engine.driver()), task_(engine.scheduler(), run(delayS)) {
    unobserve_ = {
        wakeOnChange(engine.brightness(), task_), wakeOnChange(engine.agentActivity(), task_),
        wakeOnChange(engine.beatCount(), task_), wakeOnChange(engine.musicLoudness(), task_)};
}

EffectRunner::~EffectRunner() {
    for (auto& unobserve : unobserve_) {
        unobserve();
    }
}

Task EffectRunner::glideTo(double target, double durationS, GlideWatch watch,
                           double returnsAfterS) {
    FlashLimiter& limiter = engine_.flashLimiter();
    const double startS = engine_.clock()();
    const double allowed = limiter.allow(startS, driver_.level(), target, durationS, returnsAfterS);
    lastGlideLimited_ = allowed != target;
    // A shallower movement goes no faster than this, so that it stops where
    // it is meant to (a fast glide can overshoot by one look at the light).
    const double glideS =
        allowed == target ? durationS : std::max(durationS, FlashLimiter::shallowMoveS);
    co_await glide(task_, driver_, engine_.clock(), allowed, glideS, watch);
    limiter.observe(engine_.clock()(), driver_.level());
    if (allowed != target) {
        // A shallower movement keeps the time of the one asked for, so the
        // effect keeps its rhythm (and never spins in place).
        const double endS = startS + durationS;
        while (engine_.clock()() < endS && !cancelled() && !(watch && watch())) {
            co_await untilChange(endS - engine_.clock()());
        }
    }
}

Task EffectRunner::run(double delayS) {
    if (delayS > 0) {
        co_await sleep(delayS);
        if (cancelled()) {
            co_return;
        }
    }

    if (!engine_.isOn()) {
        if (driver_.isEnabled()) {
            // Switching off is the user's own move: never made shallow (the
            // backlight would go out from wherever the light stopped).
            engine_.flashLimiter().observe(engine_.clock()(), driver_.level());
            co_await glide(task_, driver_, engine_.clock(), 0, 0.6);
            engine_.flashLimiter().observe(engine_.clock()(), driver_.level());
            if (!cancelled()) {
                driver_.setEnabled(false);
                // The system expects a switched-off logo to be heading toward lit.
                driver_.restoreSystemBehavior();
            }
        }
        co_return;
    }

    if (!driver_.isEnabled()) {
        // Start from dark so that switching the backlight on shows no flash.
        driver_.fade(false, 0.001);
        co_await sleep(0.06);
        driver_.setEnabled(true);
    }
    if (cancelled()) {
        co_return;
    }

    switch (engine_.effect().get()) {
        case GlowEffect::agents:
            co_await agentsLoop();
            break;
        case GlowEffect::music:
            co_await musicLoop();
            break;
        case GlowEffect::steady:
            co_await steadyLoop([] { return false; });
            break;
        default:
            co_await keyframeLoop();
            break;
    }
}

Task EffectRunner::keyframeLoop() {
    while (!cancelled()) {
        const auto steps = glow_effect::cycle(engine_.effect(), engine_.random());
        if (steps.empty()) {
            co_return;  // nothing to play; the engine restarts us on a change of effect
        }
        for (const GlowStep& step : steps) {
            if (cancelled()) {
                co_return;
            }
            const double brightness = engine_.brightness();
            co_await glideTo(step.level * brightness, step.moveS / engine_.speed());
            const double holdS = step.holdS / engine_.speed();
            if (holdS > 0) {
                co_await sleep(holdS);
            }
        }
    }
}

Task EffectRunner::steadyLoop(std::function<bool()> stop) {
    std::optional<double> applied;
    while (!cancelled() && !stop()) {
        const double brightness = engine_.brightness();
        if (applied == brightness) {
            co_await untilChange();
            continue;
        }
        const double durationS = std::min(0.2 + 0.5 * std::abs(driver_.level() - brightness), 0.6);
        co_await glideTo(brightness, durationS, [this, brightness] {
            return std::abs(engine_.brightness() - brightness) > 0.03;
        });
        if (engine_.brightness() == brightness) {
            applied = brightness;
        }
    }
}

double EffectRunner::musicRestLevel() const {
    return engine_.brightness() * (0.06 + 0.34 * engine_.musicLoudness());
}

Task EffectRunner::musicLoop() {
    auto beatsSince = [this](std::int64_t count) {
        return [this, count] { return engine_.beatCount() != count; };
    };

    std::int64_t seen = engine_.beatCount();
    co_await glideTo(musicRestLevel(), 0.5);
    while (!cancelled()) {
        if (engine_.beatCount() != seen) {
            const std::int64_t count = engine_.beatCount();
            const double brightness = engine_.brightness();
            const double flash = std::min(
                std::max(musicRestLevel() + 0.2 * brightness, brightness * engine_.beatStrength()),
                brightness);
            if (engine_.flashingReduced()) {
                // A gentle swell a little above the rest, never a flash.
                co_await glideTo(std::min(flash, musicRestLevel() + swellDepth), swellRiseS);
                co_await glideTo(musicRestLevel(), swellFallS, beatsSince(count));
                seen = count;
                continue;
            }
            co_await glideTo(flash, 0.05, {}, 0.05);
            // A beat arriving during the decay cuts it short. A flash the
            // limiter made shallow falls back quickly, to leave the next
            // beat room to show.
            co_await glideTo(musicRestLevel(), lastGlideLimited_ ? swellFallS : 0.45,
                             beatsSince(count));
            seen = count;
            continue;
        }
        const double brightness = engine_.brightness();
        const double tolerance = brightness <= 0.25 ? 0.01 : 0.04 * brightness;
        if (std::abs(driver_.level() - musicRestLevel()) > tolerance) {
            // Follows the loudness.
            co_await glideTo(musicRestLevel(), 0.3, beatsSince(engine_.beatCount()));
        } else {
            co_await untilChange();
        }
    }
}

Task EffectRunner::agentsLoop() {
    while (!cancelled()) {
        switch (engine_.agentActivity().get()) {
            case AgentActivity::idle:
                co_await steadyLoop(
                    [this] { return engine_.agentActivity() != AgentActivity::idle; });
                break;
            case AgentActivity::working:
                co_await workingPass();
                break;
            case AgentActivity::needsYou:
                co_await needsYouPass();
                break;
        }
    }
}

// A slow breathe between 20 % and 100 % of the brightness that follows speed.
Task EffectRunner::workingPass() {
    auto activityChanged = [this] { return engine_.agentActivity() != AgentActivity::working; };
    co_await glideTo(engine_.brightness(), 0.8 / engine_.speed(), activityChanged);
    co_await holdWhile(0.2 / engine_.speed(), AgentActivity::working);
    co_await glideTo(0.2 * engine_.brightness(), 0.8 / engine_.speed(), activityChanged);
    co_await holdWhile(0.2 / engine_.speed(), AgentActivity::working);
}

// A fast blink, the same at every speed; a slow one while flashing is reduced.
Task EffectRunner::needsYouPass() {
    if (engine_.flashingReduced()) {
        co_await glideTo(engine_.brightness(), slowBlinkMoveS);
        co_await holdWhile(slowBlinkHoldS, AgentActivity::needsYou);
        co_await glideTo(0, slowBlinkMoveS);
        co_await holdWhile(slowBlinkHoldS, AgentActivity::needsYou);
        co_return;
    }
    co_await glideTo(engine_.brightness(), 0.07);
    co_await holdWhile(0.25, AgentActivity::needsYou);
    co_await glideTo(0, 0.07);
    co_await holdWhile(0.25, AgentActivity::needsYou);
}

Task EffectRunner::holdWhile(double durationS, AgentActivity activity) {
    const double endS = engine_.clock()() + durationS;
    while (engine_.clock()() < endS && !cancelled() && engine_.agentActivity() == activity) {
        co_await untilChange(std::max(endS - engine_.clock()(), 0.001));
    }
}

}  // namespace lumelo
