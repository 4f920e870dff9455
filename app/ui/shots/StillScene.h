#pragma once

#include <memory>

#include "lumelo/light/GlowEngine.h"
#include "lumelo/light/LogoDriver.h"
#include "lumelo/ports/LoginService.h"
#include "lumelo/ports/ReleaseFeed.h"
#include "lumelo/runtime/VirtualScheduler.h"
#include "lumelo/storage/SettingsStore.h"
#include "ui/adapters/AgentsFeed.h"
#include "ui/adapters/EngineBridge.h"
#include "ui/lid/LidFinish.h"

namespace lumelo::shots {

// Whether the still light poses as the computer's own light.
enum class StillLight { simulated, hardware };

// A light held at one level: the pictures and the frame benchmark show the
// views in a fixed state.
class StillDriver final : public LogoDriver {
  public:
    explicit StillDriver(double level, StillLight light = StillLight::simulated)
        : level_(level), hardware_(light == StillLight::hardware) {}
    bool isHardware() const override { return hardware_; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool on) override { enabled_ = on; }
    double level() const override { return level_; }
    void fade(bool, double) override {}
    void hold() override {}
    void restoreSystemBehavior() override {}
    void displayDidChange(bool) override {}

    double level_;
    bool hardware_;
    bool enabled_ = true;
};

// Three tools in a fixed state.
class StillAgents final : public AgentsFeed {
  public:
    std::vector<AgentToolState> tools() const override { return tools_; }
    void setConnected(const QString&, bool) override {}
    void refresh() override {}

    std::vector<AgentToolState> tools_;
};

// Launch at login, switched on and never changing.
class StillLogin final : public LoginService {
  public:
    Status status() const override { return Status::enabled; }
    std::optional<std::string> registerLaunch() override { return std::nullopt; }
    std::optional<std::string> unregisterLaunch() override { return std::nullopt; }
};

// A feed that never answers.
class StillFeed final : public ReleaseFeed {
  public:
    bool isConfigured() const override { return true; }
    void fetch(std::function<void(Result)>) override {}
};

// An engine on a still light, its bridge and its settings.
struct StillScene {
    explicit StillScene(double level, StillLight light = StillLight::simulated) {
        auto owned = std::make_unique<StillDriver>(level, light);
        driver = owned.get();
        engine = std::make_unique<GlowEngine>(
            std::move(owned), store, [] { return 0.0; }, scheduler);
        bridge = std::make_unique<EngineBridge>(*engine);
        finish = std::make_unique<FinishSetting>(store);
    }
    MemorySettingsStore store;
    VirtualScheduler scheduler;
    StillDriver* driver = nullptr;
    std::unique_ptr<GlowEngine> engine;
    std::unique_ptr<EngineBridge> bridge;
    std::unique_ptr<FinishSetting> finish;
    StillAgents agents;
};

}  // namespace lumelo::shots
