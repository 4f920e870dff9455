#include "lumelo/agents/HookFileEditor.h"

#include "lumelo/agents/AgentHookConfig.h"

namespace lumelo {

namespace fs = std::filesystem;

HookFileEditor::HookFileEditor(HookFileLocations locations, WriteStep write)
    : locations_(std::move(locations)), write_(std::move(write)) {}

bool HookFileEditor::isConnected(AgentTool tool) const noexcept {
    try {
        std::optional<std::string> bytes = readFileIfPresent(locations_.hookFile(tool));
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

bool HookFileEditor::awaitsTrust(AgentTool tool,
                                 const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept {
    if (tool != AgentTool::codex) {
        return false;
    }
    try {
        // Codex names hooks.json under its folder with the links resolved.
        std::error_code error;
        fs::path folder = fs::weakly_canonical(locations_.configDirectory(tool), error);
        if (error) {
            folder = locations_.configDirectory(tool);
        }
        const auto positions = CodexHookTrust::lumeloPositions(
            readFileIfPresent(locations_.hookFile(tool)), (folder / "hooks.json").string());
        if (positions.empty()) {
            return false;
        }
        // An unreadable config.toml trusts nothing, as for Codex itself.
        std::optional<std::string> config;
        try {
            config = readFileIfPresent(locations_.configDirectory(tool) / "config.toml");
        } catch (...) {
        }
        return !CodexHookTrust::trusted(positions, CodexHookTrust::hookStates(config.value_or("")),
                                        sha256Hex);
    } catch (...) {
        return false;
    }
}

bool HookFileEditor::disconnectMovesOthers(AgentTool tool) const noexcept {
    try {
        return tool != AgentTool::opencode && AgentHookConfig::disconnectingMovesOthers(
                                                  readFileIfPresent(locations_.hookFile(tool)));
    } catch (...) {
        return false;
    }
}

void HookFileEditor::install(AgentTool tool, const fs::path& hookToolPath) const {
    fs::path file = locations_.hookFile(tool);
    fs::create_directories(file.parent_path());

    if (tool == AgentTool::opencode) {
        writeFileAtomically(file, AgentHookConfig::openCodePlugin(hookToolPath.string()), write_);
        return;
    }

    std::optional<std::string> bytes = readFileIfPresent(file);
    fs::path backup = HookFileLocations::backupFile(file);
    if (bytes && !fs::exists(fs::symlink_status(backup))) {
        // The copy may hold secrets: it gets the settings file's own mode.
        writeFileAtomically(backup, *bytes, write_, fs::status(file).permissions());
    }
    std::string updated = AgentHookConfig::connecting(
        bytes, AgentHookConfig::hookCommand(hookToolPath.string(), tool),
        AgentHookConfig::events(tool));
    writeFileAtomically(file, updated, write_);
}

void HookFileEditor::uninstall(AgentTool tool) const {
    fs::path file = locations_.hookFile(tool);
    if (tool == AgentTool::opencode) {
        fs::remove(file);
        return;
    }
    std::optional<std::string> bytes = readFileIfPresent(file);
    if (!bytes) {
        return;
    }
    writeFileAtomically(file, AgentHookConfig::disconnecting(bytes), write_);
}

}  // namespace lumelo
