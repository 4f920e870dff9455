#include "lumelo/agents/AgentHookConfig.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace lumelo::AgentHookConfig {

namespace {

using nlohmann::json;

class TooDeep : public std::runtime_error {
  public:
    TooDeep() : std::runtime_error("The file's JSON is nested too deeply to read.") {}
};

bool isBlank(std::string_view bytes) {
    return bytes.find_first_not_of(" \t\n\r") == std::string_view::npos;
}

json parse(std::optional<std::string_view> bytes) {
    if (!bytes || isBlank(*bytes)) {
        return json::object();
    }
    json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= maxNestingDepth) {
            throw TooDeep();
        }
        return true;
    };
    json root = json::parse(bytes->begin(), bytes->end(), limitDepth);
    if (!root.is_object()) {
        throw ConfigError(ConfigError::Kind::notAnObject);
    }
    return root;
}

std::string serialize(const json& root) {
    return root.dump(2, ' ', false, json::error_handler_t::strict) + '\n';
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
    strip(root);
    return serialize(root);
}

bool isConnected(std::optional<std::string_view> bytes) noexcept {
    try {
        json root = parse(bytes);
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
