#pragma once

#include "lumelo/agents/AgentHookFiles.h"
#include "lumelo/ports/HookFiles.h"

namespace lumelo {

// The hook files on this machine, located through this process's environment.
class DiskHookFiles final : public HookFiles {
  public:
    DiskHookFiles();

    std::filesystem::path configDirectory(AgentTool tool) const override {
        return files_.configDirectory(tool);
    }
    std::filesystem::path hookFile(AgentTool tool) const override { return files_.hookFile(tool); }
    bool isConnected(AgentTool tool) const override { return files_.isConnected(tool); }
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) override {
        files_.install(tool, hookToolPath);
    }
    void uninstall(AgentTool tool) override { files_.uninstall(tool); }

  private:
    AgentHookFiles files_;
};

}  // namespace lumelo
