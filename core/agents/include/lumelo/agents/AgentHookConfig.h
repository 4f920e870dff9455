#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "lumelo/agents/AgentTool.h"
#include "lumelo/storage/JsonLimits.h"

// Edits of the agents' hook settings, as pure functions from file bytes to
// file bytes. Nothing here touches a file (see HookFileEditor for that).
//
// A settings file is a JSON object whose member "hooks" maps event names to
// arrays of groups; a group's "hooks" array holds entries {"type", "command"}.
// An entry is Lumelo's own exactly when its "command" contains `marker`;
// everything else at any level is carried through. An edit changes only the
// bytes of Lumelo's entries (and of the groups, events and "hooks" it adds or
// empties): every other byte, key order, indentation, line endings, number
// spellings, escapes and whatever follows the top-level object included,
// stays as it was, and new text follows the file's own layout. So
// disconnecting what connecting wrote gives back the exact bytes, except
// where connecting filled something empty (a blank file, an empty object or
// array on the way to its hooks) or replaced a value that was not a
// container: those go, or stay replaced (HookFileEditor gives them back from
// the backup). Where more
// members share a name, the last counts, as for the parser; the others are
// left as they are.
namespace lumelo::AgentHookConfig {

inline constexpr std::string_view marker = "lumelo-hook";

// Nesting deeper than this is refused as unreadable rather than risking the
// stack on a hostile or broken file.
inline constexpr int maxNestingDepth = maxJsonNestingDepth;

// A file that parsed as JSON but cannot be edited. what() is the text the
// user sees.
class ConfigError : public std::runtime_error {
  public:
    enum class Kind { notAnObject };

    explicit ConfigError(Kind kind);
    Kind kind() const { return kind_; }

  private:
    Kind kind_;
};

// The bytes with Lumelo's hook under each event. Where an entry of Lumelo's
// is already there, its command is replaced in place, so every other group
// keeps its position (Codex ties the user's trust to positions); only events
// without one get Lumelo's group appended. Further entries of Lumelo's, and
// those under events no longer hooked, are removed. `none` (an unreadable
// file) and blank bytes count as an empty object. Throws ConfigError when the
// top level is not an object and the JSON parser's error (a std::exception
// whose what() describes it) when the bytes are not strict JSON (comments
// included).
//
// With `flat`, an event's array holds the entries themselves, each with only
// a "command" (Cursor), and a file Lumelo creates or fills from blank starts
// with "version": 1.
std::string connecting(std::optional<std::string_view> bytes, std::string_view command,
                       std::span<const std::string_view> events, bool flat = false);

// The bytes with every entry of Lumelo's removed (and groups, events and
// "hooks" left empty by that; what was empty before stays). Bytes without
// any entry of Lumelo's come back exactly as given; `none` gives "{}\n".
// Throws as connecting() does.
std::string disconnecting(std::optional<std::string_view> bytes, bool flat = false);

// Whether disconnecting moves one of the user's own hooks to another
// position (a group or entry of theirs after one of Lumelo's). Codex then
// asks the user to review it again. Never throws.
bool disconnectingMovesOthers(std::optional<std::string_view> bytes) noexcept;

// Whether some proper hook entry's command contains `marker` (with `flat`,
// also an entry directly in an event's array). Never throws:
// anything unreadable is not connected.
bool isConnected(std::optional<std::string_view> bytes, bool flat = false) noexcept;

// Whether two settings files hold the same JSON, whatever their layout and
// the order of their members (numbers compare by their text). Blank counts as
// an empty object; anything unreadable is the same as nothing. Never throws.
bool sameContent(std::string_view a, std::string_view b) noexcept;

// The command a JSON hook runs: the hook tool's path in single quotes (a
// quote inside becomes '\'') followed by a space and the tool's word.
std::string hookCommand(std::string_view hookToolPath, AgentTool tool);

// The events the tool's row hooks (empty for a plug-in file).
std::span<const std::string_view> events(AgentTool tool);

// Whether the tool's JSON hook file holds entries without groups.
bool isFlat(AgentTool tool);

// The OpenCode plug-in that runs the hook tool at hookToolPath, telling it
// `word` (a fork of OpenCode tells its own), shown as `displayName`.
std::string openCodePlugin(std::string_view hookToolPath, std::string_view word = "opencode",
                           std::string_view displayName = "OpenCode");

// Copilot CLI's hooks file of Lumelo's: each event of the row runs the hook
// tool at hookToolPath with the word copilot and the event's name.
std::string copilotHooks(std::string_view hookToolPath);

}  // namespace lumelo::AgentHookConfig
