/*
 * Turns one AgentToolState into the words and button state the Agents views show, leaving the
 * sentences themselves to agentStatusLine, waitingNote, trustHint and waitingOn. A tool whose id
 * maps to no AgentTool gets no trust or waiting-note text.
 */
#include "ui/adapters/AgentsFeed.h"

#include "AgentConnections.h"

namespace lumelo::agent_text {

namespace {

std::optional<AgentTool> agentOf(const AgentToolState& tool) {
    return agentToolFromString(tool.id.toStdString());
}

}  // namespace

QString statusLine(const AgentToolState& tool) {
    const auto agent = agentOf(tool);
    // The tool's name is passed as the place to trust only when it awaits trust and its id is
    // known; otherwise an empty view.
    const std::string_view untrustedIn =
        tool.awaitingTrust && agent ? displayName(*agent) : std::string_view();
    return QString::fromStdString(agentStatusLine(tool.connected, tool.installed, tool.activity,
                                                  tool.hookPath.toStdString(), untrustedIn,
                                                  tool.waitingHosts));
}

QString hint(const AgentToolState& tool) {
    // A notice from the last connect or disconnect comes before any other hint.
    if (!tool.notice.isEmpty()) {
        return tool.notice;
    }
    const auto agent = agentOf(tool);
    if (tool.connected && !tool.awaitingTrust && agent) {
        return QString::fromStdString(waitingNote(*agent));  // empty for most
    }
    // Only a connected tool with a known agent that awaits trust goes on to its trust hint; every
    // other case is empty.
    if (!tool.connected || !tool.awaitingTrust || !agent) {
        return QString();
    }
    const std::string_view text = trustHint(*agent);
    // The length is passed explicitly because a string_view need not end in a null.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString statusWord(const AgentToolState& tool) {
    const QString elsewhere = QString::fromStdString(waitingOn(tool.waitingHosts));
    // Sessions waiting on other hosts take over the word when the tool is not connected or already
    // needs the user: "Needs you" followed by waitingOn's text.
    if (!elsewhere.isEmpty() && (!tool.connected || tool.activity == AgentActivity::needsYou)) {
        return QStringLiteral("Needs you") + elsewhere;
    }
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
    // A tool that is disconnected but installed shows no word.
    return tool.installed ? QString() : QStringLiteral("Not installed");
}

QString buttonTitle(const AgentToolState& tool) {
    return tool.connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
}

bool buttonEnabled(const AgentToolState& tool) {
    // A connected tool can still be disconnected after it is uninstalled.
    return tool.connected || tool.installed;
}

QString buttonHelp(const AgentToolState& tool) {
    return (tool.connected ? QStringLiteral("Remove Lumelo's hooks from ")
                           : QStringLiteral("Add Lumelo's hooks to ")) +
           tool.hookPath;
}

QString waitLine(const AgentWait& wait) {
    const QString line = wait.displayName + QStringLiteral(" needs you");
    // The project is added after a dash only when it is known.
    return wait.project.isEmpty() ? line : line + QStringLiteral(" — ") + wait.project;
}

}  // namespace lumelo::agent_text
