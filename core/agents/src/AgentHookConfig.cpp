#include "lumelo/agents/AgentHookConfig.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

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

// nlohmann's pretty printing (two spaces, keys sorted, slashes as they are),
// with numbers kept as written where parse() kept their text.
void write(const json& value, std::string& out, std::size_t indent) {
    const bool isObject = value.is_object();
    if (value.is_binary()) {
        const auto& raw = value.get_binary();
        out.append(raw.begin(), raw.end());
        return;
    }
    if ((!isObject && !value.is_array()) || value.empty()) {
        out += value.dump(-1, ' ', false, json::error_handler_t::strict);
        return;
    }
    out += isObject ? "{\n" : "[\n";
    bool first = true;
    for (auto member = value.begin(); member != value.end(); ++member) {
        out += first ? "" : ",\n";
        first = false;
        out.append(indent + 2, ' ');
        if (isObject) {
            out += json(member.key()).dump(-1, ' ', false, json::error_handler_t::strict) + ": ";
        }
        write(*member, out, indent + 2);
    }
    out += '\n';
    out.append(indent, ' ');
    out += isObject ? '}' : ']';
}

std::string serialize(const json& root) {
    std::string out;
    write(root, out, 0);
    return out + '\n';
}

bool isOwnEntry(const json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           command->get_ref<const std::string&>().find(marker) != std::string::npos;
}

bool hasOwnEntry(const json& group) {
    if (!group.is_object()) {
        return false;
    }
    auto entries = group.find("hooks");
    return entries != group.end() && entries->is_array() &&
           std::any_of(entries->begin(), entries->end(), isOwnEntry);
}

// Decides, for one of Lumelo's entries under `event`, whether it stays; it
// may rewrite the entry it keeps.
using KeepOwn = std::function<bool(const std::string& event, json& entry)>;

// Lumelo's entries out, except those keepOwn keeps, and whatever that leaves
// empty with them. Everything else keeps its place.
void strip(json& root, const KeepOwn& keepOwn) {
    auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object()) {
        return;
    }
    for (auto event = hooks->begin(); event != hooks->end();) {
        if (!event->is_array()) {
            ++event;
            continue;
        }
        json kept = json::array();
        for (json& group : *event) {
            if (!hasOwnEntry(group)) {
                kept.push_back(std::move(group));
                continue;
            }
            json remaining = json::array();
            for (json& entry : group["hooks"]) {
                if (!isOwnEntry(entry) || keepOwn(event.key(), entry)) {
                    remaining.push_back(std::move(entry));
                }
            }
            if (!remaining.empty()) {
                group["hooks"] = std::move(remaining);
                kept.push_back(std::move(group));
            }
        }
        if (kept.empty()) {
            event = hooks->erase(event);
        } else {
            *event = std::move(kept);
            ++event;
        }
    }
    if (hooks->empty()) {
        root.erase(hooks);
    }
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

bool hasOwnEntries(const json& root) {
    return anyEventArray(root, [](const json& groups) {
        return std::any_of(groups.begin(), groups.end(), hasOwnEntry);
    });
}

}  // namespace

ConfigError::ConfigError(Kind kind)
    : std::runtime_error("The file isn't a JSON object, so Lumelo left it alone."), kind_(kind) {}

std::string connecting(std::optional<std::string_view> bytes, std::string_view command,
                       std::span<const std::string_view> events) {
    json root = parse(bytes);
    std::set<std::string, std::less<>> placed;
    strip(root, [&](const std::string& event, json& entry) {
        const bool hooked = std::find(events.begin(), events.end(), event) != events.end();
        if (!hooked || !placed.insert(event).second) {
            return false;
        }
        entry["type"] = "command";
        entry["command"] = command;
        return true;
    });
    json hooks = json::object();
    if (auto found = root.find("hooks"); found != root.end() && found->is_object()) {
        hooks = std::move(*found);
    }
    for (std::string_view event : events) {
        if (placed.contains(event)) {
            continue;
        }
        json& groups = hooks[std::string(event)];
        if (!groups.is_array()) {
            groups = json::array();
        }
        json entry = {{"type", "command"}, {"command", command}};
        groups.push_back({{"hooks", json::array({std::move(entry)})}});
    }
    root["hooks"] = std::move(hooks);
    return serialize(root);
}

std::string disconnecting(std::optional<std::string_view> bytes) {
    json root = parse(bytes);
    if (bytes && !hasOwnEntries(root)) {
        return std::string(*bytes);  // nothing of ours: not a byte changes
    }
    strip(root, [](const std::string&, json&) { return false; });
    return serialize(root);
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

bool isConnected(std::optional<std::string_view> bytes) noexcept {
    try {
        return hasOwnEntries(parse(bytes));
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

std::string openCodePlugin(std::string_view hookToolPath) {
    // A JSON string literal is also a valid JavaScript one.
    const std::string literal =
        json(std::string(hookToolPath)).dump(-1, ' ', false, json::error_handler_t::replace);
    return R"js(// Added by Lumelo (lumelo-hook): lights your laptop's logo while OpenCode works.
// Lumelo's Disconnect button removes this file.
import { spawn } from "node:child_process";

const hook = )js" +
           literal +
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
      'hook=$1; shift; while IFS= read -r id; do set -- "$@" "$id"; done; ' +
      'for id do "$hook" opencode ended "$id"; done', "lumelo", hook],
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
        await run(["opencode", next, id]);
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
