// Plays one minute of an effect in virtual time per iteration. Wall time says
// what a minute of light costs the CPU; the counters give the driver commands
// and scheduler wake-ups per second of light.
#include <benchmark/benchmark.h>

#include "lumelo/light/GlowEngine.h"
#include "lumelo/light/RecordingDriver.h"
#include "lumelo/light/SimulatedDriver.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo {
namespace {

constexpr double minuteS = 60;

struct Minute {
    std::uint64_t commands = 0;
    std::uint64_t wakeUps = 0;
};

// Music gets a beat every 0.5 s at loudness 0.5; agents stay in `activity`.
Minute playMinute(GlowEffect effect, AgentActivity activity) {
    VirtualScheduler scheduler;
    MemorySettingsStore store;
    Minute minute;
    auto driver = std::make_unique<RecordingDriver>(
        std::make_unique<SimulatedDriver>(scheduler.clock()), scheduler.clock(),
        [&](const DriverCommand&) { ++minute.commands; });
    GlowEngine engine(std::move(driver), store, scheduler.clock(), scheduler);
    engine.setEffect(effect);
    engine.setAgentActivity(activity);
    engine.setMusicLoudness(0.5);
    engine.start();
    for (double t = 0.5; t <= minuteS; t += 0.5) {
        scheduler.advanceTo(t);
        if (effect == GlowEffect::music) {
            engine.registerBeat(0.8);
        }
    }
    minute.wakeUps = scheduler.firedCount();
    return minute;
}

void BM_EffectMinute(benchmark::State& state) {
    const auto effect = static_cast<GlowEffect>(state.range(0));
    const auto activity = static_cast<AgentActivity>(state.range(1));
    Minute minute;
    for (auto _ : state) {
        minute = playMinute(effect, activity);
        benchmark::DoNotOptimize(minute);
    }
    std::string label(toString(effect));
    if (effect == GlowEffect::agents) {
        label += "/" + std::string(toString(activity));
    }
    state.SetLabel(label);
    state.counters["commands_per_s"] = static_cast<double>(minute.commands) / minuteS;
    state.counters["wakeups_per_s"] = static_cast<double>(minute.wakeUps) / minuteS;
}

void effects(benchmark::internal::Benchmark* bench) {
    for (GlowEffect effect : glow_effect::allCases) {
        if (effect == GlowEffect::agents) {
            for (int activity = 0; activity < 3; ++activity) {
                bench->Args({static_cast<int>(effect), activity});
            }
        } else {
            bench->Args({static_cast<int>(effect), 0});
        }
    }
}

BENCHMARK(BM_EffectMinute)->Apply(effects)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumelo

BENCHMARK_MAIN();
