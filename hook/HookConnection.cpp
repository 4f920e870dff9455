/*
 * Carries out the connect and disconnect commands, which add this program as a hook to each agent
 * tool's settings or take it out. runConnectionProcess gathers the process's words, its own
 * executable path from /proc/self/exe and a HookFileEditor over the process environment. It hands
 * these to runConnection, which picks the tools, installs or uninstalls each one and reports per
 * tool. Output goes straight to the file descriptors through writeAll.
 */
#include "HookConnection.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>
#include <vector>

#include "lumelo/agents/AgentTool.h"

namespace lumelo::hook {

namespace {

// Comma-separated names of every tool in allAgentTools, for the error text.
std::string toolList() {
    std::string list;
    for (auto tool : allAgentTools) {
        list += (list.empty() ? "" : ", ") + std::string(toString(tool));
    }
    return list;
}

bool isInstalled(const HookFileEditor& editor, AgentTool tool) {
    std::error_code error;
    // The error_code overload reports a missing folder as false, and any exception while finding
    // the folder also counts as not installed.
    try {
        return std::filesystem::is_directory(editor.locations().configDirectory(tool), error);
    } catch (const std::exception&) {
        return false;
    }
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t wrote = ::write(fd, text.data(), text.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A zero write, or any failure other than EINTR, drops the rest of the text without a
        // word.
        if (wrote <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

}  // namespace

int runConnectionProcess(int argc, char** argv) {
    // The program name is skipped, so words[0] is the flag.
    const std::vector<std::string_view> words(argv + 1, argv + argc);
    const auto out = [](std::string_view text) { writeAll(STDOUT_FILENO, text); };
    const auto err = [](std::string_view text) { writeAll(STDERR_FILENO, text); };
    try {
        std::error_code error;
        // The hook entries need this program's absolute path, so without it nothing is installed.
        const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) {
            err("lumelo-hook can't find its own path: " + error.message() + "\n");
            return 1;
        }
        const HookFileEditor editor{HookFileLocations{processEnvironment()}};
        return runConnection(words, editor, self, out, err);
    } catch (const std::exception& error) {
        err(std::string(error.what()) + "\n");
        return 1;
    }
}

bool isConnectionCommand(std::span<const std::string_view> words) {
    return !words.empty() && (words[0] == connectFlag || words[0] == disconnectFlag);
}

int runConnection(std::span<const std::string_view> words, const HookFileEditor& editor,
                  const std::filesystem::path& hookPath, const WriteText& out,
                  const WriteText& err) {
    // words must be non-empty, as isConnectionCommand requires; words[0] is read without a check.
    const bool connect = words[0] == connectFlag;
    std::vector<AgentTool> tools;
    for (auto word : words.subspan(1)) {
        auto tool = agentToolFromString(word);
        // One unknown name stops the run with status 2 before any file is touched.
        if (!tool) {
            err("Unknown tool " + std::string(word) + ". Tools: " + toolList() + ".\n");
            return 2;
        }
        tools.push_back(*tool);
    }
    // Without names, connect takes the tools whose configuration folder exists and disconnect the
    // tools that carry the hooks now.
    if (tools.empty()) {
        for (auto tool : allAgentTools) {
            if (connect ? isInstalled(editor, tool) : editor.isConnected(tool)) {
                tools.push_back(tool);
            }
        }
    }
    if (tools.empty()) {
        // Nothing to connect is a failure, while nothing to disconnect is a success.
        if (connect) {
            err("No coding agent is set up here (" + toolList() +
                "), so there is nothing to connect. Start one once, then connect again.\n");
            return 1;
        }
        out("No coding agent here carries Lumelo's hooks.\n");
        return 0;
    }
    int status = 0;
    // Each tool is tried even after another has failed: three tools with one failure print two
    // success lines and one error, and return 1.
    for (auto tool : tools) {
        try {
            if (connect) {
                editor.install(tool, hookPath);
            } else {
                editor.uninstall(tool);
            }
            out(std::string(displayName(tool)) + (connect ? ": connected (" : ": disconnected (") +
                editor.locations().hookFile(tool).string() + ")\n");
        } catch (const std::exception& error) {
            err(std::string(displayName(tool)) + ": " + error.what() + "\n");
            status = 1;
        }
    }
    return status;
}

}  // namespace lumelo::hook
