#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "lumelo/agents/AgentTool.h"
#include "lumelo/agents/CodexHookTrust.h"
#include "lumelo/agents/HookFileLocations.h"
#include "lumelo/storage/AtomicFile.h"

namespace lumelo {

// Lumelo's hooks in the agents' files on disk: whether a tool's file carries
// them, and adding or removing them. It reads the file found through
// HookFileLocations, edits its bytes with AgentHookConfig and replaces it
// atomically.
//
// Every failure is thrown as an exception whose what() is the text the user
// sees (HookFileError, naming the file, or AgentHookConfig::ConfigError); a
// failed operation leaves the settings file byte for byte as it was. An edit
// that changes nothing writes nothing. A replaced file keeps its owner, group
// and mode; a new one takes its folder's (when run as root).
//
// The backup (settings.json.before-lumelo) only ever holds a state the user
// made: the settings file as they left it, that is without Lumelo's entries.
// It is taken before Lumelo first changes a file that exists (even when the
// edit is then refused), never of a file holding nothing but what Lumelo
// leaves of one it created, and brought up to date before a write when the
// user's part changed since. A copy that holds Lumelo's hooks (made by older
// versions) is replaced, or removed when there is nothing of the user's to
// keep. A backup that is not a regular file is left alone. Disconnecting gives
// back the backup's exact bytes when removing Lumelo's entries leaves what
// they hold, so that what connecting filled (an empty "hooks", a blank file)
// comes back as it was; this compares the JSON, not its layout. The backup
// gets the settings file's owner, group and mode.
//
// A file another program saves while Lumelo edits it is read again and
// edited anew, a few times at most. A plug-in file (OpenCode's, Kilo's,
// Copilot's hooks file) is replaced or removed only when it is Lumelo's (the
// exact text Lumelo writes, or one its PluginFile knows as Lumelo's) and never
// through a symbolic link. Synchronous
// file I/O: call it from one thread.
class HookFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class HookFileEditor {
  public:
    explicit HookFileEditor(HookFileLocations locations, WriteStep write = systemWrite);

    const HookFileLocations& locations() const { return locations_; }

    // Whether the tool's hook file currently carries Lumelo's hooks. A file
    // that is missing, unreadable or unparsable is not connected.
    bool isConnected(AgentTool tool) const noexcept;

    // Adds Lumelo's hooks, running the hook tool at hookToolPath (absolute).
    // Creates the folder as needed and, for a JSON settings file that exists
    // and has no backup yet, writes the backup first; an existing backup is
    // never touched. OpenCode's plug-in file is rewritten when it is Lumelo's.
    void install(AgentTool tool, const std::filesystem::path& hookToolPath) const;

    // Removes what install added: Lumelo's entries from a settings file, or
    // the whole OpenCode plug-in file when it is Lumelo's. A missing file is
    // not an error.
    void uninstall(AgentTool tool) const;

    // Whether Lumelo's hooks are in the hook file but the tool, whose profile
    // has a HookTrust (Codex: its config.toml, read and never written), does
    // not trust them as they are now, so it runs none of them. False for
    // tools without trust and when not connected or unreadable.
    bool awaitsTrust(AgentTool tool, const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept;

    // Whether uninstall would move one of the user's own hooks to another
    // position, so that a tool with trust (Codex) asks them to review it
    // again. False for tools without trust. Never throws.
    bool disconnectMovesOthers(AgentTool tool) const noexcept;

  private:
    // Reads the file, asks `change` for its new bytes (nothing: leave it) and
    // replaces it, starting over when another program saved it meanwhile.
    enum class BackUp { beforeEditing, beforeWriting };
    void edit(const std::filesystem::path& file, AgentTool tool, BackUp when,
              const std::function<std::optional<std::string>(const std::optional<std::string>&)>&
                  change) const;
    // Makes the backup hold the settings file as the user left it; `refresh`
    // also replaces a copy of theirs that is out of date.
    void backUp(const std::filesystem::path& file, AgentTool tool, const std::string& bytes,
                bool refresh) const;
    void replacePlugin(const std::filesystem::path& file, const PluginFile& kind,
                       const std::string& plugin) const;
    void removePlugin(const std::filesystem::path& file, const PluginFile& kind) const;
    // The plug-in file's text; nothing when there is none; throws when it is
    // a link or not Lumelo's.
    std::optional<std::string> checkedPlugin(const std::filesystem::path& file,
                                             const PluginFile& kind, std::string_view plugin) const;

    HookFileLocations locations_;
    WriteStep write_;
};

}  // namespace lumelo
