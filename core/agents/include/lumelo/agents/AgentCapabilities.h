#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lumelo/agents/CodexHookTrust.h"

// What some agents need beyond the facts of their catalog row, one small
// interface per capability. A row points at the implementation it needs
// (or at none); callers ask the row, never which agent it is. The
// implementations are constant objects without state, shared by every
// thread.
namespace lumelo {

// Lumelo's hooks as a whole file of Lumelo's that the agent loads.
class PluginFile {
  public:
    // The file's text, running the hook tool at hookToolPath.
    virtual std::string text(std::string_view hookToolPath) const = 0;
    // Whether a file found where it goes is one Lumelo wrote (for any hook
    // tool path, of this version or an older one), so that it may be
    // replaced or removed.
    virtual bool isOwn(std::string_view text) const;

  protected:
    constexpr PluginFile() = default;
    PluginFile(const PluginFile&) = default;
    ~PluginFile() = default;
};

// The agent runs Lumelo's hooks only once the user trusted them in its own
// configuration, which Lumelo reads and never writes.
class HookTrust {
  public:
    // Whether Lumelo's hooks are in hookFile but the agent, configured in
    // configDirectory, does not trust them as they are now, so it runs none of
    // them. False when they are not there or nothing can be read.
    virtual bool awaitsTrust(const std::filesystem::path& configDirectory,
                             const std::filesystem::path& hookFile,
                             const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept = 0;

    // Whether removing Lumelo's hooks from these hook-file bytes moves one of
    // the user's own to another position, which the agent then asks the user
    // to review again.
    virtual bool disconnectMovesOthers(
        std::optional<std::string_view> hookFileBytes) const noexcept = 0;

    // What the user reads while the agent does not trust Lumelo's hooks: how
    // to trust them.
    virtual std::string_view howToTrust() const = 0;
    // What the user reads after a disconnect that moved their own hooks.
    virtual std::string_view reviewNotice() const = 0;

  protected:
    constexpr HookTrust() = default;
    HookTrust(const HookTrust&) = default;
    ~HookTrust() = default;
};

// The agent runs no hook for some turns that end, but records them in the
// session's transcript, whose path its events carry.
class SessionTranscript {
  public:
    // Whether one transcript line records a turn that the user interrupted.
    virtual bool isInterruption(std::string_view line) const noexcept = 0;

  protected:
    constexpr SessionTranscript() = default;
    SessionTranscript(const SessionTranscript&) = default;
    ~SessionTranscript() = default;
};

// OpenCode's plug-in (AgentHookConfig::openCodePlugin), also loaded by its
// forks, which tell the hook tool their own word.
class OpenCodePluginFile final : public PluginFile {
  public:
    constexpr OpenCodePluginFile(std::string_view word, std::string_view displayName)
        : word_(word), displayName_(displayName) {}
    std::string text(std::string_view hookToolPath) const override;

  private:
    std::string_view word_;
    std::string_view displayName_;
};

// Copilot CLI loads every JSON file in its hooks folder: Lumelo's is one of
// them, naming each event (AgentHookConfig::copilotHooks).
class CopilotHooksFile final : public PluginFile {
  public:
    constexpr CopilotHooksFile() = default;
    std::string text(std::string_view hookToolPath) const override;
    // A JSON file there that runs the hook tool.
    bool isOwn(std::string_view text) const override;
};

// Codex's trust, kept in its config.toml (CodexHookTrust); a config.toml larger
// than CodexHookTrust::maxConfigBytes is not read and claims nothing.
class CodexConfigTrust final : public HookTrust {
  public:
    constexpr CodexConfigTrust() = default;
    bool awaitsTrust(const std::filesystem::path& configDirectory,
                     const std::filesystem::path& hookFile,
                     const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept override;
    bool disconnectMovesOthers(
        std::optional<std::string_view> hookFileBytes) const noexcept override;
    std::string_view howToTrust() const override {
        return "Codex runs Lumelo's hooks once you trust them: start codex and choose \"Trust all "
               "and continue\", or type /hooks and press t.";
    }
    std::string_view reviewNotice() const override {
        return "Removing Lumelo's hooks moved your own Codex hooks, so Codex will ask you to "
               "review them again (/hooks).";
    }
};

// Claude Code's transcripts (TranscriptTail).
class ClaudeTranscript final : public SessionTranscript {
  public:
    constexpr ClaudeTranscript() = default;
    bool isInterruption(std::string_view line) const noexcept override;
};

inline constexpr OpenCodePluginFile openCodePluginFile{"opencode", "OpenCode"};
inline constexpr OpenCodePluginFile kiloPluginFile{"kilo", "Kilo Code"};
inline constexpr CopilotHooksFile copilotHooksFile{};
inline constexpr CodexConfigTrust codexConfigTrust{};
inline constexpr ClaudeTranscript claudeTranscript{};

}  // namespace lumelo
