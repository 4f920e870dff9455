#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/agents/AgentTool.h"
#include "lumelo/ports/HookFiles.h"
#include "lumelo/runtime/Observable.h"

namespace lumelo {

// Which coding agents carry Lumelo's hooks, and the last connect or
// disconnect error per tool. The hook files are the only truth: nothing is
// cached between refreshes. Main thread only.
class AgentConnections {
  public:
    // `hookToolPath` is asked at every connect, so a moved installation
    // registers its new location when the user connects again.
    AgentConnections(HookFiles& files, std::function<std::filesystem::path()> hookToolPath);

    const Observable<std::set<AgentTool>>& connected() const { return connected_; }
    const Observable<std::map<AgentTool, std::string>>& errors() const { return errors_; }
    bool isConnected(AgentTool tool) const { return connected_.get().contains(tool); }
    // The tool's configuration folder exists right now.
    bool isInstalled(AgentTool tool) const;
    HookFiles& files() { return files_; }

    // Re-reads every tool's hook file.
    void refresh();
    // Installs or removes the tool's hooks; a failure is kept in errors() (a
    // success clears the tool's entry). Never throws. Refreshes afterwards.
    void setConnected(AgentTool tool, bool connected);

  private:
    HookFiles& files_;
    std::function<std::filesystem::path()> hookToolPath_;
    Observable<std::set<AgentTool>> connected_{{}};
    Observable<std::map<AgentTool, std::string>> errors_{{}};
};

// `path` with the home folder shown as "~" ("~/.claude/settings.json").
std::string abbreviatingHome(const std::filesystem::path& path, const std::filesystem::path& home);

// The status line of a tool's row: "Connected · working", "Connected · needs
// you", "Connected · idle", "Not connected · <hook file>" or "Not installed".
std::string agentStatusLine(bool connected, bool installed, AgentActivity activity,
                            const std::string& hookFileShown);

}  // namespace lumelo
