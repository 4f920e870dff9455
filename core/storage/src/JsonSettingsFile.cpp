#include "lumelo/storage/JsonSettingsFile.h"

#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace lumelo {

namespace fs = std::filesystem;
using nlohmann::json;

struct JsonSettingsFile::Document {
    json object = json::object();
};

JsonSettingsFile::JsonSettingsFile(fs::path path, WriteStep write)
    : path_(std::move(path)), write_(std::move(write)), document_(std::make_unique<Document>()) {
    reload();
}

JsonSettingsFile::~JsonSettingsFile() = default;

void JsonSettingsFile::reload() {
    document_->object = json::object();
    keepAside_ = false;

    std::optional<std::string> text;
    try {
        text = readFileIfPresent(path_);
    } catch (const fs::filesystem_error&) {
        keepAside_ = true;
        return;
    }
    if (!text) {
        return;
    }
    json parsed = json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        keepAside_ = true;
        return;
    }
    document_->object = std::move(parsed);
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
    save();
}

void JsonSettingsFile::remove(std::string_view key) {
    json& object = document_->object;
    const auto found = object.find(key);
    if (found == object.end()) {
        return;
    }
    object.erase(found);
    save();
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
        return !error || fs::symlink_status(path_, error).type() == fs::file_type::not_found;
    }
    return false;
}

void JsonSettingsFile::save() {
    std::error_code error;
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path(), error);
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
    } catch (const fs::filesystem_error&) {
        // Fire and forget: the value stays in memory and the next change
        // tries again with everything.
    }
}

}  // namespace lumelo
