#include "lumelo/agents/AgentCapabilities.h"

#include "lumelo/agents/AgentHookConfig.h"
#include "lumelo/agents/TranscriptTail.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

namespace fs = std::filesystem;

namespace {

// First lines that mark a plug-in file as one Lumelo wrote.
constexpr std::string_view ownPluginLines[] = {"// Written by Lumelo",
                                               "// Added by Lumelo (lumelo-hook)"};

}  // namespace

bool PluginFile::isOwn(std::string_view text) const {
    const std::string_view line = text.substr(0, text.find('\n'));
    for (std::string_view own : ownPluginLines) {
        if (line.starts_with(own)) {
            return true;
        }
    }
    return false;
}

std::string OpenCodePluginFile::text(std::string_view hookToolPath) const {
    return AgentHookConfig::openCodePlugin(hookToolPath, word_, displayName_);
}

std::string CopilotHooksFile::text(std::string_view hookToolPath) const {
    return AgentHookConfig::copilotHooks(hookToolPath);
}

bool CopilotHooksFile::isOwn(std::string_view text) const {
    // The marker is ASCII: a byte search finds it where decoding would.
    return text.find(AgentHookConfig::marker) != std::string_view::npos &&
           AgentHookConfig::sameContent(text, text);  // a JSON object
}

bool CodexConfigTrust::awaitsTrust(const fs::path& configDirectory, const fs::path& hookFile,
                                   const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept {
    try {
        // Codex names hooks.json under its folder with the links resolved.
        std::error_code error;
        fs::path folder = fs::weakly_canonical(configDirectory, error);
        if (error) {
            folder = configDirectory;
        }
        const auto positions = CodexHookTrust::lumeloPositions(
            readFileIfPresent(hookFile), (folder / hookFile.filename()).string());
        if (positions.empty()) {
            return false;
        }
        // An unreadable config.toml trusts nothing, as for Codex itself; one
        // too large to read says nothing either way, so nothing is claimed.
        std::optional<std::string> config;
        try {
            config =
                readFileIfPresent(configDirectory / "config.toml", CodexHookTrust::maxConfigBytes);
        } catch (const FileRefused& refused) {
            if (refused.reason() == FileRefused::Reason::tooLarge) {
                return false;
            }
        } catch (...) {
        }
        return !CodexHookTrust::trusted(positions, CodexHookTrust::hookStates(config.value_or("")),
                                        sha256Hex);
    } catch (...) {
        return false;
    }
}

bool CodexConfigTrust::disconnectMovesOthers(
    std::optional<std::string_view> hookFileBytes) const noexcept {
    return AgentHookConfig::disconnectingMovesOthers(hookFileBytes);
}

bool ClaudeTranscript::isInterruption(std::string_view line) const noexcept {
    return lumelo::isInterruption(line);
}

}  // namespace lumelo
