/*
 * Implements HookFileStore for the local disk by forwarding each call to one HookFileEditor, built
 * in the constructor over locations drawn from this process's environment. Path queries go through
 * the editor's locations, while connection, install and trust queries go to the editor itself.
 * Codex trust checks also receive the Sha256Hex function kept from construction. Nothing is cached
 * here.
 */
#pragma once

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
    bool awaitsTrust(AgentTool tool) const override {
        return editor_.awaitsTrust(tool, sha256Hex_);
    }
    bool disconnectMovesOthers(AgentTool tool) const override {
        return editor_.disconnectMovesOthers(tool);
    }

  private:
    CodexHookTrust::Sha256Hex sha256Hex_;
    HookFileEditor editor_;
};

}  // namespace lumelo
