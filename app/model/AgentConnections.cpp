/*
 * Follows which coding agents carry Lumelo's hooks by asking the HookFileStore, and phrases what
 * each agent's row shows. setConnected installs or uninstalls through the store and keeps a
 * failure or a review notice per tool. It then calls refresh, which re-reads every tool and
 * replaces the connected, awaiting-trust and error Observables. The free functions are pure text
 * and path helpers: "~" paths, a PATH-style search, ages, and the status line built from
 * connection, activity and the hosts where sessions wait.
 */
#include "AgentConnections.h"

#include <unistd.h>

#include <exception>
#include <system_error>

namespace lumelo {

AgentConnections::AgentConnections(HookFileStore& store,
                                   std::function<std::filesystem::path()> hookToolPath)
    : store_(store), hookToolPath_(std::move(hookToolPath)) {}

// The error_code overload turns a failed directory check into false without throwing; the catch
// covers configDirectory itself throwing.
bool AgentConnections::isInstalled(AgentTool tool) const {
    std::error_code error;
    try {
        return std::filesystem::is_directory(store_.configDirectory(tool), error);
    } catch (const std::exception&) {
        return false;  // no home folder: refresh() says so
    }
}

std::string AgentConnections::hookFileShown(AgentTool tool,
                                            const std::filesystem::path& home) const {
    try {
        return abbreviatingHome(store_.hookFile(tool), home);
    } catch (const std::exception&) {
        return {};
    }
}

void AgentConnections::refresh() {
    std::set<AgentTool> found;
    std::set<AgentTool> untrusted;
    // Starts from the current errors, so a tool that is located now keeps its last connect or
    // disconnect error; only failures to locate a file are added here.
    auto errors = errors_.get();
    for (auto tool : allAgentTools) {
        try {
            store_.hookFile(tool);
        } catch (const std::exception& error) {
            // Without a home folder the file cannot even be found; the
            // user reads why where the connect button is.
            errors[tool] = error.what();
            continue;
        }
        // Trust is looked at only for connected tools, so an unconnected tool never appears in
        // awaitingTrust.
        if (store_.isConnected(tool)) {
            found.insert(tool);
            if (store_.awaitsTrust(tool)) {
                untrusted.insert(tool);
            }
        }
    }
    // Each Observable is replaced whole by the sets built in this pass, so a tool that has stopped
    // being connected or untrusted drops out.
    errors_.set(std::move(errors));
    connected_.set(std::move(found));
    awaitingTrust_.set(std::move(untrusted));
}

void AgentConnections::setConnected(AgentTool tool, bool connected) {
    auto errors = errors_.get();
    auto notices = notices_.get();
    // Cleared before the attempt, so a connect, or a disconnect that moves nothing, removes the
    // previous notice.
    notices.erase(tool);
    try {
        if (connected) {
            store_.install(tool, hookToolPath_());
        } else {
            // Asked before uninstall runs, while the hook file is still as it was before this
            // disconnect.
            const bool movesOthers = store_.disconnectMovesOthers(tool);
            store_.uninstall(tool);
            if (movesOthers) {
                notices[tool] = reviewNotice(tool);
            }
        }
        // Reached only when install or uninstall did not throw, so a success clears the tool's
        // earlier error.
        errors.erase(tool);
    } catch (const std::exception& error) {
        errors[tool] = error.what();
    }
    errors_.set(std::move(errors));
    notices_.set(std::move(notices));
    // Re-reading afterwards makes connected() match what is on disk, even when the store threw
    // partway.
    refresh();
}

// Example: home "/home/u/" becomes the prefix "/home/u", so "/home/u/.claude/x" gives
// "~/.claude/x". "/home/user2" stays whole, because the match needs the prefix plus "/".
std::string abbreviatingHome(const std::filesystem::path& path, const std::filesystem::path& home) {
    const auto text = path.lexically_normal().string();
    auto prefix = home.lexically_normal().string();
    while (prefix.size() > 1 && prefix.back() == '/') {
        prefix.pop_back();
    }
    // With an empty or root home, every path would start with the prefix, so paths are shown
    // unchanged.
    if (prefix.empty() || prefix == "/") {
        return text;
    }
    if (text == prefix) {
        return "~";
    }
    if (text.starts_with(prefix + "/")) {
        return "~" + text.substr(prefix.size());
    }
    return text;
}

std::string waitingNote(AgentTool tool) {
    if (agent_wire::canWait(*agentProfile(tool).wire)) {
        return {};
    }
    return std::string(displayName(tool)) +
           " tells Lumelo nothing when it waits for you, so the light shows it working or idle "
           "only.";
}

std::filesystem::path programOnPath(std::string_view name, std::string_view searchPath) {
    // A name with a slash is already a path and is not searched for.
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return {};
    }
    while (true) {
        // Example: "/usr/bin::/opt/bin" tries "/usr/bin", skips the empty entry, then tries
        // "/opt/bin". The last entry has no colon, and the loop returns after checking it.
        const auto colon = searchPath.find(':');
        const std::string_view folder = searchPath.substr(0, colon);
        if (!folder.empty()) {  // an empty entry would mean the working folder: not searched
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
            std::error_code error;
            // Only a regular file that this process may execute counts; a folder or a
            // non-executable file of that name is passed over.
            if (std::filesystem::is_regular_file(candidate, error) &&
                ::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        searchPath.remove_prefix(colon + 1);
    }
}

std::string ageText(long long seconds) {
    // Negative ages show as 0. The divisions truncate: 119 gives "119 s ago", 120 gives "2 min
    // ago", 7199 gives "119 min ago", and 7200 gives "2 h ago".
    if (seconds < 120) {
        return std::to_string(seconds < 0 ? 0 : seconds) + " s ago";
    }
    if (seconds < 2 * 3600) {
        return std::to_string(seconds / 60) + " min ago";
    }
    return std::to_string(seconds / 3600) + " h ago";
}

std::string_view trustHint(AgentTool tool) {
    const HookTrust* trust = agentProfile(tool).trust;
    return trust != nullptr ? trust->howToTrust() : std::string_view();
}

std::string_view reviewNotice(AgentTool tool) {
    const HookTrust* trust = agentProfile(tool).trust;
    return trust != nullptr ? trust->reviewNotice() : std::string_view();
}

// Example: {"", "build", "devbox"} gives " here and on build and devbox"; {"a", "b", "c"} gives "
// on a, b and c".
std::string waitingOn(const std::vector<std::string>& waitingHosts) {
    std::vector<std::string_view> others;
    for (const auto& host : waitingHosts) {
        if (!host.empty()) {
            others.push_back(host);
        }
    }
    if (others.empty()) {
        return {};
    }
    // "here" is added when any entry was empty, that is, when this machine is among the waiting
    // hosts.
    std::string text = others.size() < waitingHosts.size() ? " here and on " : " on ";
    for (std::size_t i = 0; i < others.size(); ++i) {
        if (i > 0) {
            text += i + 1 == others.size() ? " and " : ", ";
        }
        text += others[i];
    }
    return text;
}

std::string agentStatusLine(bool connected, bool installed, AgentActivity activity,
                            const std::string& hookFileShown, std::string_view untrustedIn,
                            const std::vector<std::string>& waitingHosts) {
    // A session on another machine runs that machine's hooks, whatever
    // this one's are.
    const std::string elsewhere = waitingOn(waitingHosts);
    // A wait on another machine wins over everything else. A connected tool that is only working
    // or idle falls through, so this machine's state is shown.
    if (!elsewhere.empty() && (!connected || activity == AgentActivity::needsYou)) {
        return (connected ? "Connected · needs you" : "Needs you") + elsewhere;
    }
    // Missing trust is reported before activity, because an untrusted tool runs none of the hooks
    // that would report activity.
    if (connected && !untrustedIn.empty()) {
        return "Connected · not yet trusted in " + std::string(untrustedIn);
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
