/*
 * Adapts AgentHookFiles to the HookFiles port. Every query and edit is passed on unchanged to
 * files_, which finds the files through the process environment. awaitsTrust also passes the
 * checksum function given at construction, so callers never supply it.
 */
#pragma once

#include "lumelo/agents/AgentHookFiles.h"
#include "lumelo/ports/HookFiles.h"

namespace lumelo {

// The hook files on this machine, located through this process's environment.
class DiskHookFiles final : public HookFiles {
  public:
    // `sha256Hex` checks Codex's trust in Lumelo's hooks.
    explicit DiskHookFiles(CodexHookTrust::Sha256Hex sha256Hex);

    std::filesystem::path configDirectory(AgentTool tool) const override {
        return files_.configDirectory(tool);
    }
    std::filesystem::path hookFile(AgentTool tool) const override { return files_.hookFile(tool); }
    bool isConnected(AgentTool tool) const override { return files_.isConnected(tool); }
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) override {
        files_.install(tool, hookToolPath);
    }
    void uninstall(AgentTool tool) override { files_.uninstall(tool); }
    // The same checksum function serves every trust question, since it is fixed when the object is
    // built.
    bool awaitsTrust(AgentTool tool) const override { return files_.awaitsTrust(tool, sha256Hex_); }
    bool disconnectMovesOthers(AgentTool tool) const override {
        return files_.disconnectMovesOthers(tool);
    }

  private:
    CodexHookTrust::Sha256Hex sha256Hex_;
    // Built by the constructor from an environment lookup; it locates, inspects and edits the hook
    // files.
    AgentHookFiles files_;
};

}  // namespace lumelo
