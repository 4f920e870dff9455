/*
 * Finds each agent tool's settings file, using environment variables with fallbacks under HOME,
 * and connects or disconnects Lumelo hooks in it. Environment reads go through the injected lookup
 * and file writes through the injected write step. For JSON settings, install first backs up an
 * existing file and then rewrites it through AgentHookConfig. For opencode, a whole plugin file is
 * written, or removed on uninstall. The query methods isConnected, awaitsTrust and
 * disconnectMovesOthers catch every exception and answer false.
 */
#include "lumelo/agents/AgentHookFiles.h"

#include <cstdlib>
#include <stdexcept>

#include "lumelo/agents/AgentHookConfig.h"

namespace lumelo {

namespace fs = std::filesystem;

// An unset variable gives nullopt, which is kept apart from a variable that is set but empty.
EnvironmentLookup processEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) {
            return std::nullopt;
        }
        return value;
    };
}

AgentHookFiles::AgentHookFiles(EnvironmentLookup environment, WriteStep write)
    : environment_(std::move(environment)), write_(std::move(write)) {}

std::string AgentHookFiles::variable(std::string_view name) const {
    // Unset and empty both become "", so every caller treats an empty value as unset;
    // CLAUDE_CONFIG_DIR="" falls back to HOME/.claude.
    return environment_(name).value_or("");
}

fs::path AgentHookFiles::home() const {
    std::string home = variable("HOME");
    if (home.empty()) {
        // Without it every default location would silently become relative
        // to whatever the working folder happens to be.
        throw std::runtime_error("HOME isn't set, so Lumelo can't find the agents' settings.");
    }
    return home;
}

// A non-empty override is used as it stands, except XDG_CONFIG_HOME, which gets "opencode"
// appended: XDG_CONFIG_HOME=/x gives /x/opencode. Without an override the path sits under home(),
// which throws if HOME is empty.
fs::path AgentHookFiles::configDirectory(AgentTool tool) const {
    switch (tool) {
        case AgentTool::claude:
            if (std::string dir = variable("CLAUDE_CONFIG_DIR"); !dir.empty()) {
                return dir;
            }
            return home() / ".claude";
        case AgentTool::codex:
            if (std::string dir = variable("CODEX_HOME"); !dir.empty()) {
                return dir;
            }
            return home() / ".codex";
        case AgentTool::opencode:
            if (std::string dir = variable("XDG_CONFIG_HOME"); !dir.empty()) {
                return fs::path(dir) / "opencode";
            }
            return home() / ".config" / "opencode";
    }
    // Only reached when tool holds a value outside the listed enumerators.
    throw std::logic_error("unknown agent tool");
}

fs::path AgentHookFiles::hookFile(AgentTool tool) const {
    switch (tool) {
        case AgentTool::claude:
            return configDirectory(tool) / "settings.json";
        case AgentTool::codex:
            return configDirectory(tool) / "hooks.json";
        case AgentTool::opencode:
            return configDirectory(tool) / "plugins" / "lumelo.js";
    }
    throw std::logic_error("unknown agent tool");
}

// The suffix is appended to the whole name, not swapped for the extension: settings.json becomes
// settings.json.before-lumelo.
fs::path AgentHookFiles::backupFile(const fs::path& settingsFile) {
    fs::path backup = settingsFile;
    backup += ".before-lumelo";
    return backup;
}

bool AgentHookFiles::isConnected(AgentTool tool) const noexcept {
    try {
        std::optional<std::string> bytes = readFileIfPresent(hookFile(tool));
        // The opencode plugin belongs to Lumelo alone, so a marker search is enough; shared JSON
        // files are judged by AgentHookConfig.
        if (tool == AgentTool::opencode) {
            // The marker is ASCII, so a byte search finds it exactly where a
            // UTF-8 decoding of the text would.
            return bytes && bytes->find(AgentHookConfig::marker) != std::string::npos;
        }
        return AgentHookConfig::isConnected(bytes);
    } catch (...) {
        return false;
    }
}

bool AgentHookFiles::awaitsTrust(AgentTool tool,
                                 const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept {
    if (tool != AgentTool::codex) {
        return false;
    }
    try {
        // Codex names hooks.json under its folder with the links resolved.
        std::error_code error;
        // If resolving the links fails, the unresolved folder is used rather than giving up.
        fs::path folder = fs::weakly_canonical(configDirectory(tool), error);
        if (error) {
            folder = configDirectory(tool);
        }
        const auto positions = CodexHookTrust::lumeloPositions(readFileIfPresent(hookFile(tool)),
                                                               (folder / "hooks.json").string());
        // No Lumelo hooks in hooks.json means nothing can be waiting for trust.
        if (positions.empty()) {
            return false;
        }
        // An unreadable config.toml trusts nothing, as for Codex itself.
        std::optional<std::string> config;
        try {
            config = readFileIfPresent(configDirectory(tool) / "config.toml");
        } catch (...) {
        }
        // This is true when the hooks at the found positions are not trusted for sha256Hex; a
        // missing or unreadable config.toml counts as empty text.
        return !CodexHookTrust::trusted(positions, CodexHookTrust::hookStates(config.value_or("")),
                                        sha256Hex);
    } catch (...) {
        return false;
    }
}

bool AgentHookFiles::disconnectMovesOthers(AgentTool tool) const noexcept {
    try {
        // opencode hooks live in their own file, so removing them never moves other hooks.
        return tool != AgentTool::opencode &&
               AgentHookConfig::disconnectingMovesOthers(readFileIfPresent(hookFile(tool)));
    } catch (...) {
        return false;
    }
}

void AgentHookFiles::install(AgentTool tool, const fs::path& hookToolPath) const {
    fs::path file = hookFile(tool);
    // Throws if the folder can't be made, before anything is written.
    fs::create_directories(file.parent_path());

    if (tool == AgentTool::opencode) {
        writeFileAtomically(file, AgentHookConfig::openCodePlugin(hookToolPath.string()), write_);
        return;
    }

    std::optional<std::string> bytes = readFileIfPresent(file);
    fs::path backup = backupFile(file);
    // The backup is only written when the settings file exists and nothing stands at the backup
    // path, not even a dangling link. This keeps the first pre-Lumelo copy across repeated
    // installs.
    if (bytes && !fs::exists(fs::symlink_status(backup))) {
        // The copy may hold secrets: it gets the settings file's own mode.
        writeFileAtomically(backup, *bytes, write_, fs::status(file).permissions());
    }
    std::string updated = AgentHookConfig::connecting(
        bytes, AgentHookConfig::hookCommand(hookToolPath.string(), tool),
        AgentHookConfig::events(tool));
    writeFileAtomically(file, updated, write_);
}

void AgentHookFiles::uninstall(AgentTool tool) const {
    fs::path file = hookFile(tool);
    if (tool == AgentTool::opencode) {
        // A missing plugin file is not an error here; remove just reports false.
        fs::remove(file);
        return;
    }
    std::optional<std::string> bytes = readFileIfPresent(file);
    // With no settings file there is nothing to disconnect, and no file is created.
    if (!bytes) {
        return;
    }
    writeFileAtomically(file, AgentHookConfig::disconnecting(bytes), write_);
}

}  // namespace lumelo
