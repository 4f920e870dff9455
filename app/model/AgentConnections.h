#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "lumelo/agents/AgentActivity.h"
#include "lumelo/agents/AgentTool.h"
#include "lumelo/ports/HookFileStore.h"
#include "lumelo/runtime/Observable.h"

namespace lumelo {

// Which coding agents carry Lumelo's hooks, and the last connect or
// disconnect error per tool. The hook files are the only truth: nothing is
// cached between refreshes. Main thread only.
class AgentConnections {
  public:
    // `hookToolPath` is asked at every connect, so a moved installation
    // registers its new location when the user connects again.
    AgentConnections(HookFileStore& store, std::function<std::filesystem::path()> hookToolPath);

    const Observable<std::set<AgentTool>>& connected() const { return connected_; }
    const Observable<std::map<AgentTool, std::string>>& errors() const { return errors_; }
    // Connected tools that run none of Lumelo's hooks until the user trusts them there.
    const Observable<std::set<AgentTool>>& awaitingTrust() const { return awaitingTrust_; }
    // What the last connect or disconnect wants the user to know besides an
    // error (reviewNotice); a later connect or disconnect replaces it.
    const Observable<std::map<AgentTool, std::string>>& notices() const { return notices_; }
    bool isConnected(AgentTool tool) const { return connected_.get().contains(tool); }
    bool isAwaitingTrust(AgentTool tool) const { return awaitingTrust_.get().contains(tool); }
    // The tool's configuration folder exists right now.
    bool isInstalled(AgentTool tool) const;
    HookFileStore& store() { return store_; }

    // The tool's hook file with the home folder as "~"; empty when it cannot
    // be found (no home folder).
    std::string hookFileShown(AgentTool tool, const std::filesystem::path& home) const;

    // Re-reads every tool's hook file; a file that cannot even be located
    // (no home folder) puts the reason into errors().
    void refresh();
    // Installs or removes the tool's hooks; a failure is kept in errors() (a
    // success clears the tool's entry). Never throws. Refreshes afterwards.
    void setConnected(AgentTool tool, bool connected);

  private:
    HookFileStore& store_;
    std::function<std::filesystem::path()> hookToolPath_;
    Observable<std::set<AgentTool>> connected_{{}};
    Observable<std::map<AgentTool, std::string>> errors_{{}};
    Observable<std::set<AgentTool>> awaitingTrust_{{}};
    Observable<std::map<AgentTool, std::string>> notices_{{}};
};

// How a user lets the tool run Lumelo's hooks, shown while it does not;
// empty for a tool that trusts any hook (its profile has no HookTrust).
std::string_view trustHint(AgentTool tool);

// After a disconnect that moved the user's own hooks of a tool with trust;
// empty for the others.
std::string_view reviewNotice(AgentTool tool);

// For a tool none of whose events says that it waits for the user: that the
// light shows it working and idle only. Empty for the others.
std::string waitingNote(AgentTool tool);

// Where the program `name` runs from: the first folder of `searchPath`
// (colon-separated, as PATH) holding an executable file of that name; empty
// when none does.
std::filesystem::path programOnPath(std::string_view name, std::string_view searchPath);

// "12 s ago", "3 min ago", "2 h ago".
std::string ageText(long long seconds);

// `path` with the home folder shown as "~" ("~/.claude/settings.json").
std::string abbreviatingHome(const std::filesystem::path& path, const std::filesystem::path& home);

// The status line of a tool's row: "Connected · working", "Connected · needs
// you", "Connected · idle", "Connected · not yet trusted in <untrustedIn>",
// "Not connected · <hook file>" or "Not installed". `untrustedIn` is the
// display name of a tool that runs none of Lumelo's hooks until trusted
// there; empty otherwise.
// With `waitingHosts` (sorted, "" for this machine) naming another machine,
// a waiting session's host is said: "Connected · needs you on devbox", or
// "Needs you on devbox" for a tool not connected here.
std::string agentStatusLine(bool connected, bool installed, AgentActivity activity,
                            const std::string& hookFileShown, std::string_view untrustedIn = {},
                            const std::vector<std::string>& waitingHosts = {});

// Where sessions wait, after "needs you": " on devbox", " here and on devbox
// and build", or "" when none waits on another machine. `waitingHosts` is
// sorted; "" stands for this machine.
std::string waitingOn(const std::vector<std::string>& waitingHosts);

}  // namespace lumelo
