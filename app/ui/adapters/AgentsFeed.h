#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <vector>

#include "lumelo/agents/AgentActivity.h"

namespace lumelo {

// What the agents views show about one coding-agent tool.
struct AgentToolState {
    QString id;           // the tool's word: "claude", ...
    QString displayName;  // "Claude Code", ...
    bool connected = false;
    bool installed = false;  // its configuration folder exists
    AgentActivity activity = AgentActivity::idle;
    QString error;               // the last failed connect or disconnect; empty when none
    QString hookPath;            // the hook file, home abbreviated to "~"
    bool awaitingTrust = false;  // connected, but the tool runs no hook until trusted
    QString notice;              // what the last connect or disconnect wants known
    // Where its sessions wait for the user, sorted; "" for this machine.
    std::vector<std::string> waitingHosts;
};

// A session that waits for the user, as the tray and the notifications tell it.
struct AgentWait {
    QString displayName;  // "Claude Code", ...
    QString project;      // its folder, home abbreviated to "~"; empty when unknown
    quint64 order = 0;    // counts up as sessions begin to wait: larger began later
};

// The agent connections and monitor as the views see them. The application
// adapts its own objects to this; tests feed it directly.
class AgentsFeed : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // One entry per tool, in the order of allAgentTools.
    virtual std::vector<AgentToolState> tools() const = 0;
    // Installs (true) or removes (false) the tool's hooks.
    virtual void setConnected(const QString& id, bool connected) = 0;
    // Re-reads the hook files.
    virtual void refresh() = 0;
    // The sessions waiting for the user, the one that began first first.
    virtual std::vector<AgentWait> waits() const { return {}; }

  signals:
    void changed();
};

namespace agent_text {

// The settings row's status line: "Connected · idle", "Connected · not yet
// trusted in Codex", "Not connected · ~/…", "Not installed".
QString statusLine(const AgentToolState& tool);
// What the settings row says below its status: how to trust the hooks, or
// the last notice; empty when nothing.
QString hint(const AgentToolState& tool);
// The panel row's status word: "Working", "Needs you", "Idle", "Not trusted",
// "Not installed" or "".
QString statusWord(const AgentToolState& tool);
QString buttonTitle(const AgentToolState& tool);
bool buttonEnabled(const AgentToolState& tool);
QString buttonHelp(const AgentToolState& tool);
// "Claude Code needs you — ~/src/app"; without the project when it is unknown.
QString waitLine(const AgentWait& wait);

}  // namespace agent_text
}  // namespace lumelo
