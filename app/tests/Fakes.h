#pragma once

#include <map>
#include <set>
#include <stdexcept>

#include "lumelo/ports/HookFiles.h"
#include "lumelo/ports/MusicInput.h"
#include "lumelo/ports/ScreenSleepSource.h"

namespace lumelo::testing {

// Hook files in memory: a set of connected tools, installed folders, and a
// tool that fails its next operation with a given text.
class FakeHookFiles final : public HookFiles {
  public:
    std::filesystem::path configDirectory(AgentTool tool) const override {
        return "/home/u/." + std::string(toString(tool));
    }
    std::filesystem::path hookFile(AgentTool tool) const override {
        return configDirectory(tool) / "settings.json";
    }
    bool isConnected(AgentTool tool) const override { return connected.contains(tool); }
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) override {
        fail(tool);
        installedWith[tool] = hookToolPath;
        connected.insert(tool);
    }
    void uninstall(AgentTool tool) override {
        fail(tool);
        connected.erase(tool);
    }
    bool awaitsTrust(AgentTool tool) const override {
        return connected.contains(tool) && untrusted.contains(tool);
    }
    bool disconnectMovesOthers(AgentTool tool) const override {
        return connected.contains(tool) && movesOthers.contains(tool);
    }

    std::set<AgentTool> connected;
    std::set<AgentTool> untrusted;
    std::set<AgentTool> movesOthers;
    std::map<AgentTool, std::filesystem::path> installedWith;
    std::map<AgentTool, std::string> failures;

  private:
    void fail(AgentTool tool) {
        if (auto found = failures.find(tool); found != failures.end()) {
            throw std::runtime_error(found->second);
        }
    }
};

class FakeScreens final : public ScreenSleepSource {
  public:
    void setHandlers(std::function<void()> didSleep, std::function<void()> didWake) override {
        sleep = std::move(didSleep);
        wake = std::move(didWake);
    }
    std::function<void()> sleep;
    std::function<void()> wake;
};

class FakeMusic final : public MusicInput {
  public:
    explicit FakeMusic(std::vector<std::string>& log) : log_(log) {}
    void start() override { log_.push_back("music.start"); }
    void stop() override { log_.push_back("music.stop"); }

  private:
    std::vector<std::string>& log_;
};

}  // namespace lumelo::testing
