#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lumelo/light/GlowEngine.h"
#include "lumelo/light/RecordingDriver.h"
#include "lumelo/light/SimulatedDriver.h"
#include "lumelo/runtime/VirtualScheduler.h"

namespace lumelo::testing {

// An engine on a recorded simulated driver, in virtual time from 0.
struct EngineHarness {
    VirtualScheduler scheduler;
    MemorySettingsStore store;
    std::vector<DriverCommand> commands;
    std::unique_ptr<GlowEngine> engine;

    // Builds the engine over the store as it is now; `enabled` is the
    // backlight's state before the engine exists.
    GlowEngine& make(bool enabled = true) {
        auto simulated = std::make_unique<SimulatedDriver>(scheduler.clock());
        simulated->setEnabled(enabled);
        auto driver = std::make_unique<RecordingDriver>(
            std::move(simulated), scheduler.clock(),
            [this](const DriverCommand& command) { commands.push_back(command); });
        engine =
            std::make_unique<GlowEngine>(std::move(driver), store, scheduler.clock(), scheduler);
        engine->random().seed(7);
        return *engine;
    }

    double level() const { return engine->driver().level(); }

    // Recorded commands as "time description", time to the millisecond.
    std::vector<std::string> lines(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < commands.size(); ++i) {
            char at[24];
            std::snprintf(at, sizeof at, "%.3f ", commands[i].timeS);
            out.push_back(at + commands[i].describe());
        }
        return out;
    }

    // Commands of one kind from `from` on.
    std::vector<DriverCommand> only(DriverCommand::Kind kind, std::size_t from = 0) const {
        std::vector<DriverCommand> out;
        for (std::size_t i = from; i < commands.size(); ++i) {
            if (commands[i].kind == kind) {
                out.push_back(commands[i]);
            }
        }
        return out;
    }

    // The light level every `stepS` from now for `durationS`, as (time, level).
    std::vector<std::pair<double, double>> sample(double durationS, double stepS = 0.01) {
        std::vector<std::pair<double, double>> out;
        const double startS = scheduler.now();
        for (int i = 0; i * stepS <= durationS + 1e-9; ++i) {
            scheduler.advanceTo(startS + i * stepS);
            out.emplace_back(scheduler.now(), engine->liveLevel());
        }
        return out;
    }
};

}  // namespace lumelo::testing
