#pragma once

#include <optional>

#include "lumelo/agents/HookFileEditor.h"
#include "lumelo/ports/HookFileStore.h"

namespace lumelo {

// The hook files on this machine, located through this process's environment.
class DiskHookFileStore final : public HookFileStore {
  public:
    // `sha256Hex` checks Codex's trust in Lumelo's hooks.
    explicit DiskHookFileStore(CodexHookTrust::Sha256Hex sha256Hex);

    std::filesystem::path configDirectory(AgentTool tool) const override {
        return editor_.locations().configDirectory(tool);
    }
    std::filesystem::path hookFile(AgentTool tool) const override {
        return editor_.locations().hookFile(tool);
    }
    bool isConnected(AgentTool tool) const override { return editor_.isConnected(tool); }
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) override {
        editor_.install(tool, hookToolPath);
    }
    void uninstall(AgentTool tool) override { editor_.uninstall(tool); }
    // Read again only when hooks.json or config.toml changed since the last
    // answer: the app asks at every Codex event while it awaits trust.
    bool awaitsTrust(AgentTool tool) const override;
    bool disconnectMovesOthers(AgentTool tool) const override {
        return editor_.disconnectMovesOthers(tool);
    }

  private:
    struct TrustAnswer {
        FileVersion hooks;
        FileVersion config;
        bool awaits = false;
    };

    CodexHookTrust::Sha256Hex sha256Hex_;
    HookFileEditor editor_;
    mutable std::optional<TrustAnswer> trust_;
};

}  // namespace lumelo
