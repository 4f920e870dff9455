#include "lumelo/agents/HookFileEditor.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "FileEditFailure.h"
#include "lumelo/agents/AgentHookConfig.h"

namespace lumelo {

namespace fs = std::filesystem;

namespace {

// Another program saving the file between our read and our replace makes
// us start over; an agent that never stops saving ends it with an error.
constexpr int maxAttempts = 5;

// "line 1, column 2" out of the parser's message, when it has one.
std::string lineAndColumn(const std::string& message) {
    const auto at = message.find("line ");
    if (at == std::string::npos) {
        return {};
    }
    const auto end = message.find(':', at);
    return " (" + message.substr(at, end == std::string::npos ? std::string::npos : end - at) + ")";
}

// Runs one edit and turns whatever it throws into a sentence of ours naming
// the file; our own sentences pass through.
template <class Edit>
void explained(const fs::path& file, Edit&& edit) {
    const std::string name = file.string();
    try {
        edit();
    } catch (const HookFileError&) {
        throw;
    } catch (const AgentHookConfig::ConfigError&) {
        throw;
    } catch (const nlohmann::json::parse_error& error) {
        throw HookFileError(name + " isn't valid JSON" + lineAndColumn(error.what()) +
                            ", so Lumelo left it alone. Fix the file, then try again.");
    } catch (const fs::filesystem_error&) {
        throw HookFileError(*fileEditFailure(file));
    } catch (const nlohmann::json::exception&) {
        throw HookFileError(name + " holds text that isn't UTF-8, so Lumelo left it alone.");
    }
}

// What stands at the backup path.
struct Backup {
    bool present = false;
    bool replaceable = false;          // a regular file we could read
    std::optional<std::string> users;  // its bytes, when they are a state of the user's
};

Backup readBackup(const fs::path& backup, AgentTool tool) {
    std::error_code error;
    const auto status = fs::symlink_status(backup, error);
    if (status.type() == fs::file_type::not_found) {
        return {};
    }
    Backup found{.present = true};
    if (status.type() != fs::file_type::regular) {
        return found;
    }
    try {
        std::optional<std::string> bytes = readFileIfPresent(backup);
        found.replaceable = bytes.has_value();
        if (bytes && !AgentHookConfig::isConnected(*bytes, AgentHookConfig::isFlat(tool))) {
            found.users = std::move(bytes);
        }
    } catch (const std::exception&) {
    }
    return found;
}

// The settings file as the user left it: without Lumelo's entries. When that
// is what removing them leaves of the user's own copy too, it is that copy:
// connecting filled something of theirs (an empty "hooks", a blank file) that
// removing cannot tell from what Lumelo created.
std::string asUserLeftIt(const std::string& bytes, const std::optional<std::string>& copy,
                         AgentTool tool) {
    const bool flat = AgentHookConfig::isFlat(tool);
    if (!AgentHookConfig::isConnected(bytes, flat)) {
        return bytes;
    }
    std::string stripped = AgentHookConfig::disconnecting(bytes, flat);
    if (copy && stripped != *copy) {
        try {
            const std::string command = AgentHookConfig::hookCommand(AgentHookConfig::marker, tool);
            const std::string refilled = AgentHookConfig::disconnecting(
                AgentHookConfig::connecting(*copy, command, AgentHookConfig::events(tool), flat),
                flat);
            if (AgentHookConfig::sameContent(stripped, refilled)) {
                return *copy;
            }
        } catch (const std::exception&) {
        }
    }
    return stripped;
}

// What disconnecting leaves of a file that Lumelo created: nothing of the user's.
bool isLumelosLeftover(std::string_view bytes) {
    return bytes == AgentHookConfig::disconnecting(std::nullopt);
}

}  // namespace

HookFileEditor::HookFileEditor(HookFileLocations locations, WriteStep write)
    : locations_(std::move(locations)), write_(std::move(write)) {}

bool HookFileEditor::isConnected(AgentTool tool) const noexcept {
    try {
        std::optional<std::string> bytes = readFileIfPresent(locations_.hookFile(tool));
        if (agentProfile(tool).shape == HookFileShape::pluginFile) {
            // The marker is ASCII, so a byte search finds it exactly where a
            // UTF-8 decoding of the text would.
            return bytes && bytes->find(AgentHookConfig::marker) != std::string::npos;
        }
        return AgentHookConfig::isConnected(bytes, AgentHookConfig::isFlat(tool));
    } catch (...) {
        return false;
    }
}

bool HookFileEditor::awaitsTrust(AgentTool tool,
                                 const CodexHookTrust::Sha256Hex& sha256Hex) const noexcept {
    const HookTrust* trust = agentProfile(tool).trust;
    try {
        return trust != nullptr && trust->awaitsTrust(locations_.configDirectory(tool),
                                                      locations_.hookFile(tool), sha256Hex);
    } catch (...) {
        return false;
    }
}

bool HookFileEditor::disconnectMovesOthers(AgentTool tool) const noexcept {
    const HookTrust* trust = agentProfile(tool).trust;
    try {
        return trust != nullptr &&
               trust->disconnectMovesOthers(readFileIfPresent(locations_.hookFile(tool)));
    } catch (...) {
        return false;
    }
}

void HookFileEditor::install(AgentTool tool, const fs::path& hookToolPath) const {
    const fs::path file = locations_.hookFile(tool);
    explained(file, [&] {
        createFolders(file.parent_path());
        if (const PluginFile* plugin = agentProfile(tool).plugin) {
            replacePlugin(file, *plugin, plugin->text(hookToolPath.string()));
            return;
        }
        const std::string command = AgentHookConfig::hookCommand(hookToolPath.string(), tool);
        // Backed up even when the edit is then refused: the user sees the
        // copy Lumelo keeps from the first connect on.
        edit(file, tool, BackUp::beforeEditing, [&](const std::optional<std::string>& bytes) {
            return AgentHookConfig::connecting(bytes, command, AgentHookConfig::events(tool),
                                               AgentHookConfig::isFlat(tool));
        });
    });
}

void HookFileEditor::uninstall(AgentTool tool) const {
    const fs::path file = locations_.hookFile(tool);
    explained(file, [&] {
        if (const PluginFile* plugin = agentProfile(tool).plugin) {
            removePlugin(file, *plugin);
            return;
        }
        edit(file, tool, BackUp::beforeWriting,
             [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
                 if (!bytes) {
                     return std::nullopt;  // nothing there, nothing to do
                 }
                 // Refuses what it cannot edit.
                 AgentHookConfig::disconnecting(bytes, AgentHookConfig::isFlat(tool));
                 return asUserLeftIt(
                     *bytes, readBackup(HookFileLocations::backupFile(file), tool).users, tool);
             });
    });
}

void HookFileEditor::edit(
    const fs::path& file, AgentTool tool, BackUp when,
    const std::function<std::optional<std::string>(const std::optional<std::string>&)>& change)
    const {
    for (int attempt = 1;; ++attempt) {
        std::optional<FileContent> read = readFileWithVersion(file);
        std::optional<std::string> bytes;
        if (read) {
            bytes = read->bytes;
        }
        if (read && when == BackUp::beforeEditing) {
            backUp(file, tool, read->bytes, false);
        }
        std::optional<std::string> updated = change(bytes);
        if (!updated || updated == bytes) {
            return;  // the file stays byte for byte as it is
        }
        try {
            if (read) {
                // Once per edit: a retry follows a save of the agent's own.
                backUp(file, tool, read->bytes, attempt == 1);
            }
            writeFileAtomically(file, *updated, write_,
                                {.expected = read ? read->version : FileVersion{}});
            return;
        } catch (const FileChanged&) {
            if (attempt == maxAttempts) {
                throw;
            }
        }
    }
}

void HookFileEditor::backUp(const fs::path& file, AgentTool tool, const std::string& bytes,
                            bool refresh) const {
    const fs::path backup = HookFileLocations::backupFile(file);
    const Backup existing = readBackup(backup, tool);
    if (existing.present && !existing.replaceable) {
        return;  // not ours to replace
    }
    if (existing.users && !refresh) {
        return;
    }
    const std::string users = asUserLeftIt(bytes, existing.users, tool);
    if (isLumelosLeftover(users)) {
        if (existing.present && !existing.users) {
            fs::remove(backup);  // a copy of Lumelo's own hooks
        }
        return;
    }
    if (existing.users &&
        (*existing.users == users || AgentHookConfig::sameContent(*existing.users, users))) {
        return;  // the user's part is as the copy has it
    }
    // The copy may hold secrets: a new one gets the settings file's own
    // owner, group and mode.
    writeFileAtomically(backup, users, write_, {.newFile = fileOwnership(file)});
}

void HookFileEditor::replacePlugin(const fs::path& file, const PluginFile& kind,
                                   const std::string& plugin) const {
    const auto existing = checkedPlugin(file, kind, plugin);
    if (existing && *existing == plugin) {
        return;
    }
    writeFileAtomically(file, plugin, write_,
                        {.expected = existing ? fileVersion(file) : FileVersion{}});
}

void HookFileEditor::removePlugin(const fs::path& file, const PluginFile& kind) const {
    if (checkedPlugin(file, kind, {})) {
        fs::remove(file);
    }
}

std::optional<std::string> HookFileEditor::checkedPlugin(const fs::path& file,
                                                         const PluginFile& kind,
                                                         std::string_view plugin) const {
    std::error_code error;
    const auto status = fs::symlink_status(file, error);
    if (status.type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    if (status.type() == fs::file_type::symlink) {
        throw HookFileError(file.string() +
                            " is a link Lumelo didn't make, so Lumelo left it alone. Remove it, "
                            "then try again.");
    }
    auto bytes = readFileIfPresent(file);
    if (bytes && *bytes != plugin && !kind.isOwn(*bytes)) {
        throw HookFileError(file.string() +
                            " isn't Lumelo's plug-in, so Lumelo left it alone. Rename or remove "
                            "it, then try again.");
    }
    return bytes;
}

}  // namespace lumelo
