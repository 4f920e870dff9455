#include "lumelo/agents/AgentHookConfig.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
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

// Lumelo's entries out, and whatever that leaves empty with them.
void strip(json& root) {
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
            auto entries = group.is_object() ? group.find("hooks") : group.end();
            if (!group.is_object() || entries == group.end() || !entries->is_array() ||
                std::none_of(entries->begin(), entries->end(), isOwnEntry)) {
                kept.push_back(std::move(group));
                continue;
            }
            json remaining = json::array();
            for (json& entry : *entries) {
                if (!isOwnEntry(entry)) {
                    remaining.push_back(std::move(entry));
                }
            }
            if (!remaining.empty()) {
                *entries = std::move(remaining);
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

bool hasOwnEntries(const json& root) {
    auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object()) {
        return false;
    }
    for (const json& groups : *hooks) {
        if (!groups.is_array()) {
            continue;
        }
        for (const json& group : groups) {
            if (!group.is_object()) {
                continue;
            }
            auto entries = group.find("hooks");
            if (entries != group.end() && entries->is_array() &&
                std::any_of(entries->begin(), entries->end(), isOwnEntry)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

ConfigError::ConfigError(Kind kind)
    : std::runtime_error("The file isn't a JSON object, so Lumelo left it alone."), kind_(kind) {}

std::string connecting(std::optional<std::string_view> bytes, std::string_view command,
                       std::span<const std::string_view> events) {
    json root = parse(bytes);
    strip(root);
    json hooks = json::object();
    if (auto found = root.find("hooks"); found != root.end() && found->is_object()) {
        hooks = std::move(*found);
    }
    for (std::string_view event : events) {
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
    strip(root);
    return serialize(root);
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
    switch (tool) {
        case AgentTool::claude:
            return claudeEvents;
        case AgentTool::codex:
            return codexEvents;
        case AgentTool::opencode:
            break;
    }
    return {};
}

std::string openCodePlugin(std::string_view hookToolPath) {
    // A JSON string literal is also a valid JavaScript one.
    std::string literal =
        json(std::string(hookToolPath)).dump(-1, ' ', false, json::error_handler_t::replace);
    return "// Added by Lumelo (lumelo-hook): lights your laptop's logo while OpenCode works.\n"
           "// Lumelo's Disconnect button removes this file.\n"
           "export const Lumelo = async ({ $ }) => {\n"
           "  const hook = " +
           literal +
           ";\n"
           "  const send = (state, id) => $`${hook} opencode ${state} ${id ?? "
           "\"default\"}`.quiet().nothrow();\n"
           "  return {\n"
           "    \"chat.message\": async (input) => { await send(\"working\", input?.sessionID); "
           "},\n"
           "    \"tool.execute.before\": async (input) => { await send(\"working\", "
           "input?.sessionID); },\n"
           "    event: async ({ event }) => {\n"
           "      const p = event?.properties ?? {};\n"
           "      const id = p.sessionID ?? p.info?.id;\n"
           "      switch (event?.type) {\n"
           "        case \"session.status\":\n"
           "          await send(p.status?.type === \"idle\" ? \"waiting\" : \"working\", id); "
           "break;\n"
           "        case \"session.idle\":\n"
           "        case \"permission.asked\":\n"
           "          await send(\"waiting\", id); break;\n"
           "        case \"permission.replied\":\n"
           "          await send(\"working\", id); break;\n"
           "        case \"session.deleted\":\n"
           "          await send(\"ended\", id); break;\n"
           "      }\n"
           "    },\n"
           "  };\n"
           "};\n";
}

}  // namespace lumelo::AgentHookConfig
