/*
 * Tracks which coding agents carry Lumelo's hooks by asking the hook files on each refresh, and
 * installs or removes those hooks on request. A connect or disconnect edits copies of the per-tool
 * error and notice maps, publishes them, then refreshes, so the connected and awaiting-trust sets
 * always match the files as they were just rewritten. Two free helpers format a tool's row: one
 * shortens paths under the home folder to "~", the other picks the status wording.
 */
#include "AgentConnections.h"

#include <exception>
#include <system_error>

namespace lumelo {

AgentConnections::AgentConnections(HookFiles& files,
                                   std::function<std::filesystem::path()> hookToolPath)
    : files_(files), hookToolPath_(std::move(hookToolPath)) {}

bool AgentConnections::isInstalled(AgentTool tool) const {
    // The error_code overload turns a missing or unreadable folder into false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_directory(files_.configDirectory(tool), error);
}

void AgentConnections::refresh() {
    std::set<AgentTool> found;
    std::set<AgentTool> untrusted;
    // Both sets are rebuilt from scratch, so a tool whose hooks vanished leaves both; a tool can
    // await trust only while it is connected.
    for (auto tool : allAgentTools) {
        if (files_.isConnected(tool)) {
            found.insert(tool);
            if (files_.awaitsTrust(tool)) {
                untrusted.insert(tool);
            }
        }
    }
    connected_.set(std::move(found));
    awaitingTrust_.set(std::move(untrusted));
}

void AgentConnections::setConnected(AgentTool tool, bool connected) {
    // Copies are edited and set once each below, so observers see one change per map per call.
    auto errors = errors_.get();
    auto notices = notices_.get();
    // Any earlier notice of this tool is dropped on every attempt, connect or disconnect alike.
    notices.erase(tool);
    try {
        if (connected) {
            files_.install(tool, hookToolPath_());
        } else {
            // Asked before uninstalling, since the files afterwards no longer show what the
            // removal moved; only codex is ever asked.
            const bool movesOthers = tool == AgentTool::codex && files_.disconnectMovesOthers(tool);
            files_.uninstall(tool);
            if (movesOthers) {
                notices[tool] = reviewNotice;
            }
        }
        // Reached only when install or uninstall returned, so a success clears an earlier error of
        // this tool.
        errors.erase(tool);
    } catch (const std::exception& error) {
        errors[tool] = error.what();
    }
    errors_.set(std::move(errors));
    notices_.set(std::move(notices));
    refresh();
}

std::string abbreviatingHome(const std::filesystem::path& path, const std::filesystem::path& home) {
    const auto text = path.lexically_normal().string();
    auto prefix = home.lexically_normal().string();
    // Trailing slashes go but a lone "/" stays: "/home/u/" becomes "/home/u".
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    // An empty home or the root abbreviates nothing.
    if (prefix.empty() || prefix == "/") {
        return text;
    }
    if (text == prefix) {
        return "~";
    }
    // The slash keeps "/home/u2/x" from matching home "/home/u"; "/home/u/.claude" gives
    // "~/.claude".
    if (text.starts_with(prefix + "/")) {
        return "~" + text.substr(prefix.size());
    }
    return text;
}

std::string agentStatusLine(bool connected, bool installed, AgentActivity activity,
                            const std::string& hookFileShown, bool awaitingTrust) {
    // Awaiting trust outranks any activity.
    if (connected && awaitingTrust) {
        return "Connected · not yet trusted in Codex";
    }
    if (connected) {
        switch (activity) {
            case AgentActivity::working:
                return "Connected · working";
            case AgentActivity::needsYou:
                return "Connected · needs you";
            case AgentActivity::idle:
                break;
        }
        return "Connected · idle";
    }
    if (installed) {
        return "Not connected · " + hookFileShown;
    }
    return "Not installed";
}

}  // namespace lumelo
