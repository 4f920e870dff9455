/*
 * Turns one agent tool's state into the texts and button state that the agents view shows for it.
 * The status line comes from agentStatusLine, and the other texts are chosen here from the
 * connected, installed, awaiting-trust and activity flags.
 */
#include "ui/adapters/AgentsSource.h"

#include "AgentConnections.h"

namespace lumelo::agent_text {

QString statusLine(const AgentToolState& tool) {
    return QString::fromStdString(agentStatusLine(tool.connected, tool.installed, tool.activity,
                                                  tool.hookPath.toStdString(), tool.awaitingTrust));
}

// An explicit notice always wins. Otherwise the trust hint shows only for a connected tool that
// still awaits trust, and every other case gets an empty string.
QString hint(const AgentToolState& tool) {
    if (!tool.notice.isEmpty()) {
        return tool.notice;
    }
    return tool.connected && tool.awaitingTrust
               ? QString::fromUtf8(trustHint.data(), qsizetype(trustHint.size()))
               : QString();
}

QString statusWord(const AgentToolState& tool) {
    // Awaiting trust outranks activity, so a connected but untrusted tool reads "Not trusted" even
    // while working.
    if (tool.connected && tool.awaitingTrust) {
        return QStringLiteral("Not trusted");
    }
    if (tool.connected) {
        switch (tool.activity) {
            case AgentActivity::working:
                return QStringLiteral("Working");
            case AgentActivity::needsYou:
                return QStringLiteral("Needs you");
            case AgentActivity::idle:
                break;
        }
        return QStringLiteral("Idle");
    }
    // A tool that is installed but not connected gets an empty word, so the view shows no status
    // for it.
    return tool.installed ? QString() : QStringLiteral("Not installed");
}

QString buttonTitle(const AgentToolState& tool) {
    return tool.connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
}

bool buttonEnabled(const AgentToolState& tool) {
    // Connecting needs an installed tool, while a connected one stays enabled so it can be
    // disconnected even if it no longer counts as installed.
    return tool.connected || tool.installed;
}

QString buttonHelp(const AgentToolState& tool) {
    return (tool.connected ? QStringLiteral("Remove Lumelo's hooks from ")
                           : QStringLiteral("Add Lumelo's hooks to ")) +
           tool.hookPath;
}

}  // namespace lumelo::agent_text
