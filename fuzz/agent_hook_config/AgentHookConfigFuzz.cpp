// Connect and disconnect on arbitrary bytes, in memory and on disk. Besides
// not crashing or hanging, every input must keep these promises:
//   - connecting twice gives what connecting once gives;
//   - connecting again with another command changes nothing but the command
//     (every group and entry keeps its place);
//   - disconnecting after connecting gives what disconnecting alone gives
//     (once the non-container values that connecting replaces are set aside);
//   - the user's members outside "hooks" come through unchanged;
//   - bytes without an entry of Lumelo's come out of disconnecting exactly as
//     they went in, and disconnecting such a file on disk writes nothing;
//   - connecting then disconnecting bytes without an entry of Lumelo's gives
//     back the exact bytes, unless connecting filled something empty or
//     replaced what was not a container; on disk, where the backup has the
//     original, it gives back the exact bytes always;
//   - an edit keeps whatever follows the top-level object (the final line
//     feed or its absence);
//   - the backup never holds Lumelo's hooks;
//   - an operation that fails leaves the file on disk byte for byte as it was,
//     and one that succeeds leaves exactly the computed bytes, with no
//     temporary file left behind.
//
// The first input byte steers the run: bit 0 picks the tool, bit 1 whether a
// settings file exists at all, bits 2 to 7 after how many bytes the disk
// "fills up" (0: never). The rest is the settings file.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "lumelo/agents/AgentHookConfig.h"
#include "lumelo/agents/HookFileEditor.h"

namespace {

namespace fs = std::filesystem;
namespace config = lumelo::AgentHookConfig;
using nlohmann::json;

// A quote in the path exercises the command's quoting.
const std::string hookTool = "/opt/Bob's Lumelo/lumelo-hook";

std::optional<std::string> tryConnect(std::optional<std::string_view> bytes,
                                      std::span<const std::string_view> events,
                                      const std::string& command) {
    try {
        return config::connecting(bytes, command, events);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> tryDisconnect(std::optional<std::string_view> bytes) {
    try {
        return config::disconnecting(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isBlank(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// What follows the top-level object of bytes that parsed as one.
std::string afterRoot(std::string_view bytes) {
    return std::string(bytes.substr(bytes.rfind('}') + 1));
}

// Whether connecting `root` only adds: nothing empty on the way to the hooks
// gets filled and nothing that is not a container gets replaced.
bool connectingOnlyAdds(std::string_view bytes, const json& root,
                        std::span<const std::string_view> events) {
    if (root.empty()) {
        // Only an empty object written "{}" comes back as it was.
        std::string_view text = bytes;
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);
        }
        return text.substr(text.find_first_not_of(" \t\n\r")).starts_with("{}");
    }
    if (!root.contains("hooks")) {
        return true;
    }
    const json& hooks = root["hooks"];
    if (!hooks.is_object() || hooks.empty()) {
        return false;
    }
    return std::all_of(events.begin(), events.end(), [&](std::string_view event) {
        const auto found = hooks.find(std::string(event));
        return found == hooks.end() || (found->is_array() && !found->empty());
    });
}

int ownEntries(const json& groups) {
    int count = 0;
    for (const json& group : groups) {
        if (group.is_object() && group.contains("hooks") && group["hooks"].is_array()) {
            for (const json& entry : group["hooks"]) {
                if (entry.is_object() && entry.contains("command") &&
                    entry["command"].is_string() &&
                    entry["command"].get<std::string>().find(config::marker) != std::string::npos) {
                    ++count;
                }
            }
        }
    }
    return count;
}

// `root` with the command of every proper hook entry that runs `from`
// changed to `to`.
json withCommand(json root, const std::string& from, const std::string& to) {
    for (auto& groups : root["hooks"]) {
        if (!groups.is_array()) {
            continue;
        }
        for (auto& group : groups) {
            if (!group.is_object() || !group.contains("hooks") || !group["hooks"].is_array()) {
                continue;
            }
            for (auto& entry : group["hooks"]) {
                if (entry.is_object() && entry.contains("command") && entry["command"] == from) {
                    entry["command"] = to;
                }
            }
        }
    }
    return root;
}

void checkPureProperties(std::optional<std::string_view> bytes,
                         std::span<const std::string_view> events, const std::string& command) {
    const bool connectedBefore = config::isConnected(bytes);
    std::optional<std::string> connected = tryConnect(bytes, events, command);
    std::optional<std::string> disconnected = tryDisconnect(bytes);
    // Both parse the same way: both fail or neither.
    FUZZ_CHECK(connected.has_value() == disconnected.has_value());
    if (!connected) {
        FUZZ_CHECK(!connectedBefore);
        return;
    }
    const bool blank = !bytes || isBlank(*bytes);
    const std::string ending = blank ? "\n" : afterRoot(*bytes);
    FUZZ_CHECK(afterRoot(*connected) == ending);
    // Nothing of ours: untouched, byte for byte.
    FUZZ_CHECK(connectedBefore || !bytes || *disconnected == *bytes);
    FUZZ_CHECK(!connectedBefore || afterRoot(*disconnected) == ending);
    FUZZ_CHECK(config::isConnected(*connected));
    FUZZ_CHECK(!config::isConnected(*disconnected));
    FUZZ_CHECK(tryConnect(*connected, events, command) == connected);
    FUZZ_CHECK(tryDisconnect(*disconnected) == disconnected);
    // Where Lumelo's entries stood may differ; the user's part may not.
    FUZZ_CHECK(tryDisconnect(*tryConnect(*disconnected, events, command)) ==
               tryDisconnect(*connected));
    const std::string moved = "'/moved/lumelo-hook' x";
    FUZZ_CHECK(json::parse(*tryConnect(*connected, events, moved)) ==
               withCommand(json::parse(*connected), command, moved));

    json before = blank ? json::object() : json::parse(*bytes);
    // Connect then disconnect: the exact bytes.
    if (!connectedBefore && !blank && connectingOnlyAdds(*bytes, before, events)) {
        FUZZ_CHECK(tryDisconnect(*connected) == std::string(*bytes));
    }
    FUZZ_CHECK(tryDisconnect(*connected) == tryDisconnect(tryDisconnect(*connected)));
    json after = json::parse(*connected);
    for (const std::string_view event : events) {
        const json& groups = after["hooks"][std::string(event)];
        FUZZ_CHECK(ownEntries(groups) == 1);
        FUZZ_CHECK(groups.dump().find(json(command).dump()) != std::string::npos);
    }
    for (auto& [event, groups] : after["hooks"].items()) {
        if (std::find(events.begin(), events.end(), event) == events.end()) {
            FUZZ_CHECK(!groups.is_array() || ownEntries(groups) == 0);
        }
    }
    json userPart = before;
    json afterUserPart = after;
    userPart.erase("hooks");
    afterUserPart.erase("hooks");
    FUZZ_CHECK(userPart == afterUserPart);
}

std::optional<std::string> fileBytes(const fs::path& path) {
    return lumelo::readFileIfPresent(path);
}

void checkFileProperties(lumelo::AgentTool tool, std::optional<std::string_view> bytes,
                         std::size_t failAfter) {
    const fs::path home = lumelo::fuzz::scratchFolder("lumelo-fuzz");
    lumelo::HookFileEditor files(
        lumelo::HookFileLocations([&home](std::string_view name) -> std::optional<std::string> {
            if (name == "HOME") {
                return home.string();
            }
            return std::nullopt;
        }),
        [failAfter, written = std::size_t{0}](int fd, const void* data,
                                              std::size_t size) mutable -> ssize_t {
            if (failAfter == 0) {
                return ::write(fd, data, size);
            }
            if (written >= failAfter) {
                errno = EIO;
                return -1;
            }
            ssize_t count = ::write(fd, data, std::min(size, failAfter - written));
            written += count > 0 ? static_cast<std::size_t>(count) : 0;
            return count;
        });
    const fs::path file = files.locations().hookFile(tool);
    const fs::path backup = lumelo::HookFileLocations::backupFile(file);
    fs::remove_all(file.parent_path());
    if (bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << *bytes;
    }
    const auto events = config::events(tool);
    const std::string command = config::hookCommand(hookTool, tool);

    std::optional<std::string> expected = tryConnect(bytes, events, command);
    bool installed = true;
    try {
        files.install(tool, hookTool);
    } catch (const std::exception&) {
        installed = false;
    }
    FUZZ_CHECK(!installed || expected);
    FUZZ_CHECK(fileBytes(file) == (installed ? expected : std::optional<std::string>(bytes)));
    // A backup is whole or absent, and holds the file as the user left it:
    // without Lumelo's entries, and none of what Lumelo leaves of a file it
    // created.
    std::optional<std::string> usersPart;
    if (bytes) {
        usersPart = config::isConnected(*bytes) ? tryDisconnect(*bytes) : std::string(*bytes);
    }
    const bool nothingOfTheUsers = usersPart && *usersPart == config::disconnecting(std::nullopt);
    std::optional<std::string> saved = fileBytes(backup);
    FUZZ_CHECK(!saved || saved == usersPart);
    FUZZ_CHECK(!installed || !bytes || nothingOfTheUsers || saved);

    const std::optional<std::string> current = fileBytes(file);
    expected = current ? tryDisconnect(*current) : current;
    bool uninstalled = true;
    try {
        files.uninstall(tool);
    } catch (const std::exception&) {
        uninstalled = false;
    }
    FUZZ_CHECK(uninstalled || (current && !expected) || failAfter != 0);
    // What disconnecting leaves, or the user's own copy where that is what
    // it leaves of it.
    FUZZ_CHECK(fileBytes(file) == (uninstalled ? expected : current) ||
               (uninstalled && saved && fileBytes(file) == saved));
    // Nothing of ours in the file: not a byte written, and no backup taken.
    if (current && !config::isConnected(*current)) {
        FUZZ_CHECK(fileBytes(file) == current);
    }
    // The round trip on disk: the exact bytes, whatever connecting filled.
    if (installed && uninstalled && bytes && !config::isConnected(*bytes)) {
        FUZZ_CHECK(fileBytes(file) == std::optional<std::string>(bytes));
    }
    // The backup follows the user's part, and never holds Lumelo's hooks.
    const std::optional<std::string> backedUp = fileBytes(backup);
    FUZZ_CHECK(!backedUp || !config::isConnected(*backedUp));
    FUZZ_CHECK(backedUp == saved || (uninstalled && backedUp == fileBytes(file)) ||
               (!uninstalled && failAfter != 0));

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(file.parent_path())) {
        ++entries;
    }
    FUZZ_CHECK(entries == (fileBytes(file) ? 1u : 0u) + (backedUp ? 1u : 0u));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t control = data[0];
    const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto tool = (control & 1) ? lumelo::AgentTool::codex : lumelo::AgentTool::claude;
    const std::optional<std::string_view> bytes =
        (control & 2) ? std::optional<std::string_view>(content) : std::nullopt;
    const std::size_t failAfter = static_cast<std::size_t>(control >> 2) * 37;

    checkPureProperties(content, config::events(tool), config::hookCommand(hookTool, tool));
    checkFileProperties(tool, bytes, failAfter);
    return 0;
}
