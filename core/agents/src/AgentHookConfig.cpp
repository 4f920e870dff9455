#include "lumelo/agents/AgentHookConfig.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "JsonText.h"

namespace lumelo::AgentHookConfig {

namespace {

using nlohmann::json;

class TooDeep : public std::runtime_error {
  public:
    TooDeep()
        : std::runtime_error(
              "The file's JSON is nested too deeply to read, so Lumelo left it alone.") {}
};

bool isBlank(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

// A number whose text cannot be written back from its value alone (1E2,
// 0.10, 18446744073709551616) travels through an edit as its text, held in
// a binary value: JSON text never produces one, so there is no confusion.
constexpr std::uint64_t numberTextSubtype = 0x4c;

// Builds the document as nlohmann's own DOM parser does, but keeps the text
// of every number that is not a plain integer, and refuses deep nesting.
class KeepingNumbers {
  public:
    explicit KeepingNumbers(json& root) : dom_(root, /*allow_exceptions=*/true) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(json::number_float_t, const std::string& text) {
        json::binary_t raw(std::vector<std::uint8_t>(text.begin(), text.end()), numberTextSubtype);
        return dom_.binary(raw);
    }
    bool string(std::string& value) { return dom_.string(value); }
    bool binary(json::binary_t& value) { return dom_.binary(value); }
    bool start_object(std::size_t size) { return deeper() && dom_.start_object(size); }
    bool key(std::string& value) { return dom_.key(value); }
    bool end_object() { return --depth_, dom_.end_object(); }
    bool start_array(std::size_t size) { return deeper() && dom_.start_array(size); }
    bool end_array() { return --depth_, dom_.end_array(); }
    // The exception's own type goes on, so that callers can tell a parse
    // error by its type.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& last, const Exception& error) {
        return dom_.parse_error(position, last, error);
    }

  private:
    bool deeper() {
        if (++depth_ > maxNestingDepth) {
            throw TooDeep();
        }
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int depth_ = 0;
};

json parse(std::optional<std::string_view> bytes) {
    if (!bytes || isBlank(*bytes)) {
        return json::object();
    }
    json root;
    KeepingNumbers builder(root);
    json::sax_parse(bytes->begin(), bytes->end(), &builder);
    if (!root.is_object()) {
        throw ConfigError(ConfigError::Kind::notAnObject);
    }
    return root;
}

bool isOwnEntry(const json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           command->get_ref<const std::string&>().find(marker) != std::string::npos;
}

// A group holding an entry of Lumelo's, or in a flat file such an entry itself.
bool hasOwnEntry(const json& group, bool flat = false) {
    if (!group.is_object()) {
        return false;
    }
    if (flat && isOwnEntry(group)) {
        return true;
    }
    auto entries = group.find("hooks");
    return entries != group.end() && entries->is_array() &&
           std::any_of(entries->begin(), entries->end(), isOwnEntry);
}

// Whether `test` holds for some event's array of groups.
template <typename Test>
bool anyEventArray(const json& root, const Test& test) {
    auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object()) {
        return false;
    }
    return std::any_of(hooks->begin(), hooks->end(),
                       [&](const json& groups) { return groups.is_array() && test(groups); });
}

bool hasOwnEntries(const json& root, bool flat) {
    return anyEventArray(root, [flat](const json& groups) {
        return std::any_of(groups.begin(), groups.end(),
                           [flat](const json& group) { return hasOwnEntry(group, flat); });
    });
}

namespace text = jsontext;

// An edit of the file's text: Lumelo's entries replaced or removed, its new
// groups written in the file's own style, and every other byte left as it
// was. Removing what connecting appended gives back the text before.
class Splice {
  public:
    // `events` and `command` for connecting; no events for disconnecting.
    Splice(std::string_view bytes, std::span<const std::string_view> events,
           std::string_view command, bool flat = false)
        : text_(bytes), events_(events), command_(command), flat_(flat) {}

    std::string result() {
        const text::Node root = text::scan(text_);
        style_ = text::styleOf(text_, root);
        std::vector<std::optional<std::string>> items;
        bool hasHooks = false;
        const text::Names names = text::names(text_, root);
        for (std::size_t index = 0; index < root.members.size(); ++index) {
            const text::Member& member = root.members[index];
            items.push_back(text::itemText(text_, root, index));
            if (!names.counts[index] || names.names[index] != "hooks") {
                continue;
            }
            hasHooks = true;
            if (member.value.isObject()) {
                items.back() = withValue(member, hooksObject(member.value));
            } else if (connecting()) {
                items.back() = withValue(member, hooksValue(indentAt(member.keyBegin)));
            }
        }
        std::vector<text::Render> added;
        if (connecting() && flat_ && root.members.empty()) {
            added.push_back([this](const std::optional<std::string>&) {
                return text::literal("version") + style_.colon + "1";
            });
        }
        if (connecting() && !hasHooks) {
            added.push_back([this](const std::optional<std::string>& indent) {
                return text::literal("hooks") + style_.colon + hooksValue(indent);
            });
        }
        const std::optional<std::string> body = text::rebuilt(text_, root, style_, items, added);
        return std::string(text_.substr(0, root.begin)) + body.value_or("{}") +
               std::string(text_.substr(root.end));
    }

  private:
    bool connecting() const { return !events_.empty(); }
    bool hooked(std::string_view event) const {
        return std::find(events_.begin(), events_.end(), event) != events_.end();
    }

    // The member with its value replaced (nothing: the member goes).
    std::optional<std::string> withValue(const text::Member& member,
                                         const std::optional<std::string>& value) const {
        if (!value) {
            return std::nullopt;
        }
        return std::string(text_.substr(member.keyBegin, member.value.begin - member.keyBegin)) +
               *value;
    }

    std::optional<std::string> indentAt(std::size_t position) const {
        if (!style_.multiline) {
            return std::nullopt;
        }
        return text::lineIndent(text_, position);
    }

    bool isOwnEntry(const text::Node& entry) const {
        if (!entry.isObject()) {
            return false;
        }
        const text::Member* command = text::find(text_, entry, "command");
        return command && command->value.isString() &&
               text::decoded(text_, command->value.begin, command->value.end).find(marker) !=
                   std::string::npos;
    }

    // A group's array of entries, when it has one.
    const text::Node* entriesOf(const text::Node& group) const {
        if (!group.isObject()) {
            return nullptr;
        }
        const text::Member* entries = text::find(text_, group, "hooks");
        return entries && entries->value.isArray() ? &entries->value : nullptr;
    }

    // A container on lines of its own at `indent`, or on one line.
    std::string container(char open, char close, const std::vector<text::Render>& items,
                          const std::optional<std::string>& indent) const {
        std::string out(1, open);
        if (indent) {
            const std::string inner = *indent + style_.unit;
            for (std::size_t index = 0; index < items.size(); ++index) {
                out += (index == 0 ? "" : ",") + style_.newline + inner + items[index](inner);
            }
            out += style_.newline + *indent;
        } else {
            out += style_.inner;
            for (std::size_t index = 0; index < items.size(); ++index) {
                out += (index == 0 ? "" : style_.comma) + items[index](std::nullopt);
            }
            out += style_.inner;
        }
        return out + close;
    }

    std::string member(std::string_view name, const std::string& value) const {
        return text::literal(name) + style_.colon + value;
    }

    std::string entry(const std::optional<std::string>& indent) const {
        return container(
            '{', '}',
            {[this](const auto&) { return member("type", text::literal("command")); },
             [this](const auto&) { return member("command", text::literal(command_)); }},
            indent);
    }

    std::string group(const std::optional<std::string>& indent) const {
        return container('{', '}', {[this](const std::optional<std::string>& inner) {
                             return member(
                                 "hooks",
                                 container('[', ']', {[this](const std::optional<std::string>& at) {
                                               return entry(at);
                                           }},
                                           inner));
                         }},
                         indent);
    }

    // A flat file's entry: only the command.
    std::string flatEntry(const std::optional<std::string>& indent) const {
        return container(
            '{', '}', {[this](const auto&) { return member("command", text::literal(command_)); }},
            indent);
    }

    std::string groups(const std::optional<std::string>& indent) const {
        return container('[', ']', {[this](const std::optional<std::string>& at) {
                             return flat_ ? flatEntry(at) : group(at);
                         }},
                         indent);
    }

    // A "hooks" object holding Lumelo's group under every event.
    std::string hooksValue(const std::optional<std::string>& indent) {
        std::vector<text::Render> members;
        for (std::string_view event : events_) {
            placed_.insert(std::string(event));
            members.push_back([this, event](const std::optional<std::string>& at) {
                return member(event, groups(at));
            });
        }
        return container('{', '}', members, indent);
    }

    // One of Lumelo's entries, kept where it is, running the command.
    std::string rewritten(const text::Node& node) const {
        std::vector<std::optional<std::string>> items;
        bool hasType = false;
        const text::Names names = text::names(text_, node);
        for (std::size_t index = 0; index < node.members.size(); ++index) {
            const text::Member& field = node.members[index];
            items.push_back(text::itemText(text_, node, index));
            if (!names.counts[index]) {
                continue;
            }
            const std::string& name = names.names[index];
            const bool isString = field.value.isString();
            const std::string value =
                isString ? text::decoded(text_, field.value.begin, field.value.end) : "";
            if (name == "command" && value != command_) {
                items.back() = withValue(field, text::literal(command_));
            } else if (name == "type") {
                hasType = true;
                if (!isString || value != "command") {
                    items.back() = withValue(field, text::literal("command"));
                }
            }
        }
        std::vector<text::Render> added;
        if (!hasType) {
            added.push_back(
                [this](const auto&) { return member("type", text::literal("command")); });
        }
        return *text::rebuilt(text_, node, style_, items, added);
    }

    // A flat entry of Lumelo's, kept where it is, running the command.
    std::string rewrittenFlat(const text::Node& node) const {
        std::vector<std::optional<std::string>> items;
        const text::Names names = text::names(text_, node);
        for (std::size_t index = 0; index < node.members.size(); ++index) {
            const text::Member& field = node.members[index];
            items.push_back(text::itemText(text_, node, index));
            if (names.counts[index] && names.names[index] == "command" &&
                (!field.value.isString() ||
                 text::decoded(text_, field.value.begin, field.value.end) != command_)) {
                items.back() = withValue(field, text::literal(command_));
            }
        }
        return *text::rebuilt(text_, node, style_, items, {});
    }

    // An event's groups without Lumelo's entries but the one that stays, and
    // with Lumelo's group appended when none stayed; nothing when removing
    // Lumelo's left no group.
    std::optional<std::string> eventGroups(const std::string& event, const text::Node& node) {
        const bool keepOne = hooked(event);
        std::vector<std::optional<std::string>> items;
        for (std::size_t index = 0; index < node.elements.size(); ++index) {
            const text::Node& group = node.elements[index];
            items.push_back(text::itemText(text_, node, index));
            if (flat_ && isOwnEntry(group)) {
                // An entry of Lumelo's without a group (a flat file).
                if (keepOne && placed_.insert(event).second) {
                    items.back() = rewrittenFlat(group);
                } else {
                    items.back() = std::nullopt;
                }
                continue;
            }
            const text::Node* entries = entriesOf(group);
            if (!entries ||
                std::none_of(entries->elements.begin(), entries->elements.end(),
                             [this](const text::Node& item) { return isOwnEntry(item); })) {
                continue;
            }
            std::vector<std::optional<std::string>> kept;
            for (std::size_t at = 0; at < entries->elements.size(); ++at) {
                const text::Node& item = entries->elements[at];
                if (!isOwnEntry(item)) {
                    kept.push_back(text::itemText(text_, *entries, at));
                } else if (keepOne && placed_.insert(event).second) {
                    kept.push_back(rewritten(item));
                } else {
                    kept.push_back(std::nullopt);
                }
            }
            const auto remaining = text::rebuilt(text_, *entries, style_, kept, {});
            items.back() =
                remaining
                    ? std::optional(
                          std::string(text_.substr(group.begin, entries->begin - group.begin)) +
                          *remaining +
                          std::string(text_.substr(entries->end, group.end - entries->end)))
                    : std::nullopt;
        }
        std::vector<text::Render> added;
        if (keepOne && placed_.insert(event).second) {
            added.push_back([this](const std::optional<std::string>& at) {
                return flat_ ? flatEntry(at) : group(at);
            });
        }
        return text::rebuilt(text_, node, style_, items, added);
    }

    std::optional<std::string> hooksObject(const text::Node& node) {
        std::vector<std::optional<std::string>> items;
        const text::Names names = text::names(text_, node);
        for (std::size_t index = 0; index < node.members.size(); ++index) {
            const text::Member& event = node.members[index];
            items.push_back(text::itemText(text_, node, index));
            if (!names.counts[index]) {
                continue;  // an earlier member of the same name counts for nothing
            }
            const std::string& name = names.names[index];
            if (event.value.isArray()) {
                items.back() = withValue(event, eventGroups(name, event.value));
            } else if (hooked(name)) {
                placed_.insert(name);
                items.back() = withValue(event, groups(indentAt(event.keyBegin)));
            }
        }
        std::vector<text::Render> added;
        for (std::string_view event : events_) {
            if (placed_.insert(std::string(event)).second) {
                added.push_back([this, event](const std::optional<std::string>& at) {
                    return member(event, groups(at));
                });
            }
        }
        return text::rebuilt(text_, node, style_, items, added);
    }

    std::string_view text_;
    std::span<const std::string_view> events_;
    std::string_view command_;
    bool flat_;
    text::Style style_;
    std::set<std::string, std::less<>> placed_;
};

}  // namespace

ConfigError::ConfigError(Kind kind)
    : std::runtime_error("The file isn't a JSON object, so Lumelo left it alone."), kind_(kind) {}

std::string connecting(std::optional<std::string_view> bytes, std::string_view command,
                       std::span<const std::string_view> events, bool flat) {
    parse(bytes);  // the parser's errors, and the refusal of what is not an object
    if (!bytes || isBlank(*bytes)) {
        bytes = "{}\n";
    }
    if (events.empty()) {
        return disconnecting(bytes, flat);
    }
    return Splice(*bytes, events, command, flat).result();
}

std::string disconnecting(std::optional<std::string_view> bytes, bool flat) {
    json root = parse(bytes);
    if (!bytes) {
        return "{}\n";
    }
    if (!hasOwnEntries(root, flat)) {
        return std::string(*bytes);  // nothing of ours: not a byte changes
    }
    return Splice(*bytes, {}, {}, flat).result();
}

bool disconnectingMovesOthers(std::optional<std::string_view> bytes) noexcept {
    try {
        return anyEventArray(parse(bytes), [](const json& groups) {
            // Anything of the user's after something of Lumelo's moves up.
            bool removedBefore = false;
            for (const json& group : groups) {
                if (!hasOwnEntry(group)) {
                    if (removedBefore) {
                        return true;
                    }
                    continue;
                }
                bool ownBefore = false;
                for (const json& entry : group["hooks"]) {
                    if (isOwnEntry(entry)) {
                        ownBefore = true;
                    } else if (ownBefore || removedBefore) {
                        return true;
                    }
                }
                removedBefore = removedBefore || std::all_of(group["hooks"].begin(),
                                                             group["hooks"].end(), isOwnEntry);
            }
            return false;
        });
    } catch (...) {
        return false;
    }
}

bool isConnected(std::optional<std::string_view> bytes, bool flat) noexcept {
    try {
        return hasOwnEntries(parse(bytes), flat);
    } catch (...) {
        return false;
    }
}

bool sameContent(std::string_view a, std::string_view b) noexcept {
    try {
        return parse(a) == parse(b);
    } catch (...) {
        return false;
    }
}

std::string hookCommand(std::string_view hookToolPath, AgentTool tool) {
    std::string command = "'";
    for (char c : hookToolPath) {
        if (c == '\'') {
            command += "'\\''";
        } else {
            command += c;
        }
    }
    command += "' ";
    command += toString(tool);
    return command;
}

std::span<const std::string_view> events(AgentTool tool) {
    return agentProfile(tool).hookedEvents;
}

bool isFlat(AgentTool tool) {
    return agentProfile(tool).shape == HookFileShape::flatJsonHooks;
}

std::string copilotHooks(std::string_view hookToolPath) {
    // Written as JSON, in the layout Copilot's own examples use.
    std::string out = "{\n  \"version\": 1,\n  \"hooks\": {";
    const auto events = agentProfile(AgentTool::copilot).hookedEvents;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const std::string command =
            hookCommand(hookToolPath, AgentTool::copilot) + " " + std::string(events[index]);
        out += std::string(index == 0 ? "" : ",") + "\n    " +
               json(std::string(events[index])).dump() +
               ": [\n      {\n        \"type\": \"command\",\n        \"bash\": " +
               json(command).dump(-1, ' ', false, json::error_handler_t::replace) +
               ",\n        \"timeoutSec\": 5\n      }\n    ]";
    }
    return out + "\n  }\n}\n";
}

std::string openCodePlugin(std::string_view hookToolPath, std::string_view word,
                           std::string_view displayName) {
    // A JSON string literal is also a valid JavaScript one.
    const std::string literal =
        json(std::string(hookToolPath)).dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string source = json(std::string(word)).dump();
    return R"js(// Added by Lumelo (lumelo-hook): lights your laptop's logo while )js" +
           std::string(displayName) + R"js( works.
// Lumelo's Disconnect button removes this file.
import { spawn } from "node:child_process";

const hook = )js" +
           literal + R"js(;
const source = )js" +
           source +
           R"js(;

// Runs the hook tool once; settles when it has finished, whatever happened.
const run = (args) =>
  new Promise((done) => {
    try {
      const child = spawn(hook, args, { stdio: "ignore" });
      child.on("error", done);
      child.on("exit", done);
    } catch {
      done();
    }
  });

// A helper outliving OpenCode: however OpenCode exits, the helper's input
// closes then, and it reports every session it was told of as ended.
const exitWatch = () => {
  try {
    const helper = spawn("/bin/sh", ["-c",
      'hook=$1; source=$2; shift 2; while IFS= read -r id; do set -- "$@" "$id"; done; ' +
      'for id do "$hook" "$source" ended "$id"; done', "lumelo", hook, source],
      { stdio: ["pipe", "ignore", "ignore"], detached: true });
    helper.on("error", () => {});
    helper.stdin.on("error", () => {});
    helper.unref();
    return (id) => helper.stdin.write(`${id}\n`);
  } catch {
    return () => {};
  }
};

export const Lumelo = async () => {
  const sessions = new Map();
  let watch;
  // Posts a session's state only when it changes, one post at a time, in
  // order; a state already outdated when its turn comes is skipped.
  const report = (state, sessionID) => {
    const id = typeof sessionID === "string" && /^[^\s]+$/.test(sessionID) ? sessionID : "default";
    let session = sessions.get(id);
    if (!session) {
      session = { wanted: undefined, posted: undefined, posting: false };
      sessions.set(id, session);
      (watch ??= exitWatch())(id);
    }
    session.wanted = state;
    if (session.posting) return;
    session.posting = true;
    (async () => {
      while (session.posted !== session.wanted) {
        const next = session.wanted;
        await run([source, next, id]);
        session.posted = next;
      }
      session.posting = false;
    })();
  };
  return {
    "chat.message": async (input) => report("working", input?.sessionID),
    "tool.execute.before": async (input) => report("working", input?.sessionID),
    event: async ({ event }) => {
      const p = event?.properties ?? {};
      const id = p.sessionID ?? p.info?.id;
      switch (event?.type) {
        case "session.status":
          return report(p.status?.type === "idle" ? "waiting" : "working", id);
        case "session.idle":
        case "session.error":
        case "permission.asked":
        case "question.asked":
        case "question.rejected":
          return report("waiting", id);
        case "permission.replied":
          return report(p.reply === "reject" ? "waiting" : "working", id);
        case "question.replied":
          return report("working", id);
        case "session.deleted":
          return report("ended", id);
      }
    },
  };
};

// OpenCode's newer loaders take the default export, older ones the named one;
// a loader that takes both starts the plug-in once, from the default export.
export default { id: "lumelo", server: Lumelo };
)js";
}

}  // namespace lumelo::AgentHookConfig
