#include "lumelo/storage/JsonSettingsFile.h"

#include <string>
#include <system_error>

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

std::string reasonOf(const fs::filesystem_error& error) {
    return error.code().message();
}

}  // namespace

struct JsonSettingsFile::Document {
    json object = json::object();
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
    changed();
}

void JsonSettingsFile::remove(std::string_view key) {
    json& object = document_->object;
    const auto found = object.find(key);
    if (found == object.end()) {
        return;
    }
    object.erase(found);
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
    // Texts that are not UTF-8 are written with replacement characters
    // rather than failing the whole write.
    const std::string text =
        document_->object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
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
