#include "lumelo/storage/JsonSettingsFile.h"

#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumelo/storage/JsonLimits.h"

namespace lumelo {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Parses an object, or nothing for anything else (not JSON, another type, too
// deep to be a settings file).
std::optional<json> parseObject(const std::string& text) {
    json::parser_callback_t limitDepth = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= maxJsonNestingDepth) {
            throw std::length_error("nested too deeply");
        }
        return true;
    };
    try {
        json parsed = json::parse(text, limitDepth);
        if (parsed.is_object()) {
            return parsed;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Steps over one JSON value of valid text starting at `at`; returns where it ends.
std::size_t endOfValue(std::string_view text, std::size_t at) {
    int depth = 0;
    do {
        const char c = text[at];
        if (c == '"') {
            for (++at; text[at] != '"'; ++at) {
                at += text[at] == '\\' ? 1 : 0;
            }
            ++at;
        } else if (c == '{' || c == '[') {
            ++depth;
            ++at;
        } else if (c == '}' || c == ']') {
            --depth;
            ++at;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':') {
            ++at;
        } else {
            at = text.find_first_of(",}] \t\r\n", at);
        }
    } while (depth > 0);
    return at;
}

std::size_t skipSpace(std::string_view text, std::size_t at) {
    return text.find_first_not_of(" \t\r\n", at);
}

// The exact text of every member's value in the text of a valid JSON object,
// by key (the last one where a key repeats, as the parser keeps it).
std::map<std::string, std::string, std::less<>> memberTexts(std::string_view text) {
    std::map<std::string, std::string, std::less<>> members;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);  // a byte order mark, which the parser skips too
    }
    std::size_t at = skipSpace(text, 0) + 1;  // past '{'
    for (at = skipSpace(text, at); text[at] != '}'; at = skipSpace(text, at)) {
        if (text[at] == ',') {
            at = skipSpace(text, at + 1);
        }
        const std::size_t keyEnd = endOfValue(text, at);
        auto key = json::parse(text.substr(at, keyEnd - at)).get<std::string>();
        const std::size_t valueStart = skipSpace(text, skipSpace(text, keyEnd) + 1);
        const std::size_t valueEnd = endOfValue(text, valueStart);
        members.insert_or_assign(std::move(key),
                                 std::string(text.substr(valueStart, valueEnd - valueStart)));
        at = valueEnd;
    }
    return members;
}

std::string reasonOf(const fs::filesystem_error& error) {
    return error.code().message();
}

}  // namespace

struct JsonSettingsFile::Document {
    json object = json::object();
    // Members kept exactly as the file had them: written back as read, so a
    // save never grows what someone else put there (pretty-printing a value
    // nested hundreds deep once made a megabyte into hundreds).
    std::map<std::string, std::string, std::less<>> asRead;

    // The object as text: pretty while that stays within `limitBytes`,
    // otherwise without any spacing, never larger than what was read plus
    // Lumelo's own values.
    std::string text(std::size_t limitBytes) const {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& [key, value] : object.items()) {
            const auto kept = asRead.find(key);
            // Texts that are not UTF-8 are written with replacement
            // characters rather than failing the whole write.
            members.emplace_back(json(key).dump(-1, ' ', false, json::error_handler_t::replace),
                                 kept != asRead.end()
                                     ? kept->second
                                     : value.dump(2, ' ', false, json::error_handler_t::replace));
        }
        if (members.empty()) {
            return "{}\n";
        }
        for (const bool pretty : {true, false}) {
            std::string out = pretty ? "{\n" : "{";
            for (const auto& [key, value] : members) {
                out += pretty ? "  " + key + ": " + value + ",\n" : key + ":" + value + ",";
            }
            out.erase(out.size() - (pretty ? 2 : 1));
            out += pretty ? "\n}\n" : "}\n";
            if (!pretty || out.size() <= limitBytes) {
                return out;
            }
        }
        return {};
    }
};

JsonSettingsFile::JsonSettingsFile(fs::path path, WriteStep write)
    : path_(std::move(path)), write_(std::move(write)), document_(std::make_unique<Document>()) {
    reload();
}

JsonSettingsFile::~JsonSettingsFile() {
    flush();
}

void JsonSettingsFile::reload() {
    writePending_ = false;
    document_->object = json::object();
    document_->asRead.clear();
    keepAside_ = false;

    std::optional<std::string> text;
    try {
        text = readFileIfPresent(path_, maxSettingsFileBytes);
    } catch (const fs::filesystem_error&) {
        // Unreadable, not a regular file, or too large: set aside like a
        // corrupt file.
        keepAside_ = true;
        return;
    }
    if (!text) {
        return;
    }
    auto parsed = parseObject(*text);
    if (!parsed) {
        keepAside_ = true;
        return;
    }
    document_->object = std::move(*parsed);
    try {
        document_->asRead = memberTexts(*text);
    } catch (const std::exception&) {
        document_->asRead.clear();  // written anew, as parsed
    }
}

std::optional<SettingValue> JsonSettingsFile::value(std::string_view key) const {
    const json& object = document_->object;
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::nullopt;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number()) {
        return found->get<double>();
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    return std::nullopt;
}

void JsonSettingsFile::setValue(std::string_view key, SettingValue value) {
    std::visit([&](auto&& typed) { document_->object[std::string(key)] = typed; }, value);
    if (auto kept = document_->asRead.find(key); kept != document_->asRead.end()) {
        document_->asRead.erase(kept);
    }
    changed();
}

void JsonSettingsFile::remove(std::string_view key) {
    json& object = document_->object;
    const auto found = object.find(key);
    if (found == object.end()) {
        return;
    }
    object.erase(found);
    if (auto kept = document_->asRead.find(key); kept != document_->asRead.end()) {
        document_->asRead.erase(kept);
    }
    changed();
}

void JsonSettingsFile::deferWrites(Deferral defer) {
    flush();
    defer_ = std::move(defer);
}

void JsonSettingsFile::changed() {
    if (!defer_) {
        save();
        return;
    }
    if (!writePending_) {
        writePending_ = true;
        defer_([this] { flush(); });
    }
}

void JsonSettingsFile::flush() {
    if (writePending_) {
        writePending_ = false;
        save();
    }
}

bool JsonSettingsFile::moveUnreadableFileAside() {
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path_;
        aside += ".corrupt-" + std::to_string(n);
        if (fs::symlink_status(aside, error).type() != fs::file_type::not_found) {
            continue;
        }
        fs::rename(path_, aside, error);
        // Gone already counts as moved: there is nothing left to lose.
        std::error_code ignored;
        if (!error || fs::symlink_status(path_, ignored).type() == fs::file_type::not_found) {
            return true;
        }
        break;
    }
    setSaveProblem("Lumelo can't read its settings file " + path_.string() +
                   " and can't move it aside (" +
                   (error ? error.message() : std::string("no free name")) +
                   "), so your changes last only until Lumelo quits. Move that file away to "
                   "keep them.");
    return false;
}

void JsonSettingsFile::save() {
    if (path_.has_parent_path()) {
        try {
            createFolders(path_.parent_path());
        } catch (const fs::filesystem_error&) {
            // The write below fails and says why.
        }
    }
    if (keepAside_) {
        if (!moveUnreadableFileAside()) {
            return;
        }
        keepAside_ = false;
    }
    const std::string text = document_->text(maxSettingsFileBytes);
    try {
        writeFileAtomically(path_, text, write_);
        setSaveProblem({});
    } catch (const fs::filesystem_error& failure) {
        // The value stays in memory and the next change tries again with
        // everything; meanwhile the user is told.
        setSaveProblem("Lumelo can't save its settings to " + path_.string() + " (" +
                       reasonOf(failure) +
                       "), so your changes last only until Lumelo quits. Make that folder "
                       "writable and the next change is saved.");
    }
}

}  // namespace lumelo
