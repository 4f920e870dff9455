#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether Codex runs Lumelo's hooks. Codex runs a hook from hooks.json only
// once the user trusted it (in the interactive codex: "Trust all and
// continue", or /hooks then t). It records that in its config.toml, keyed by
// the hook's position, as
//
//   [hooks.state."<hooks.json path>:<event>:<group index>:<entry index>"]
//   trusted_hash = "sha256:<hex of the hook's normalised form>"
//
// and treats a hook whose form changed since (a new command, say) as not
// trusted. Pure functions over file contents; nothing here touches a file,
// and nothing here ever writes Codex's configuration.
namespace lumelo::CodexHookTrust {

// One hook's entry in config.toml.
struct HookState {
    std::optional<std::string> trustedHash;
    std::optional<bool> enabled;
    bool operator==(const HookState&) const = default;
};

// A config.toml is a few kilobytes; a larger one is not read at all (its
// trust is unknown).
inline constexpr std::size_t maxConfigBytes = 1024 * 1024;

// The hooks.state tables of a config.toml, by key. Reads only what it needs of
// TOML (tables, dotted and quoted keys, strings, booleans, inline tables) and
// steps over the rest; a file it cannot read gives no states. Linear in the
// length of the text. Never throws.
std::map<std::string, HookState> hookStates(std::string_view configToml) noexcept;

// Codex's name for an event in the keys: "PreToolUse" becomes "pre_tool_use".
std::string eventKey(std::string_view eventName);

// One of Lumelo's entries in hooks.json: Codex's key for it and the text whose
// SHA-256 Codex stores once the user trusts it.
struct Position {
    std::string key;
    std::string identity;
    bool operator==(const Position&) const = default;
};

// Lumelo's entries in the hooks.json bytes, keyed under hooksJsonPath (the
// file's absolute path with the folder's links resolved, as Codex names it).
// Empty for bytes that are not a hooks file. Never throws.
std::vector<Position> lumeloPositions(std::optional<std::string_view> hooksJson,
                                      std::string_view hooksJsonPath) noexcept;

// Lower-case hexadecimal SHA-256 of the bytes (the platform supplies it).
using Sha256Hex = std::function<std::string(std::string_view bytes)>;

// Whether Codex runs every one of the positions: each is enabled and trusted
// with the hash of its present form. False when there are none.
bool trusted(const std::vector<Position>& positions, const std::map<std::string, HookState>& states,
             const Sha256Hex& sha256Hex);

}  // namespace lumelo::CodexHookTrust
