/*
 * Keeps settings as one JSON object in memory and writes the whole object back after each change.
 * reload starts from an empty object and fills it only from a readable file that parses as a JSON
 * object; otherwise keepAside_ marks the file so that the next save first renames it to a free
 * ".corrupt-<n>" name. save writes through writer_ into "<path>.tmp" and renames that over the
 * file, removing the temporary when either step fails.
 */
#include "lumelo/JsonSettingsFile.h"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace lumelo {

namespace fs = std::filesystem;
using nlohmann::json;

JsonSettingsFile::JsonSettingsFile(fs::path path, FileWriter writer)
    : path_(std::move(path)), writer_(std::move(writer)), document_(std::make_unique<json>()) {
    reload();
}

JsonSettingsFile::~JsonSettingsFile() = default;

void JsonSettingsFile::reload() {
    *document_ = json::object();
    keepAside_ = false;

    std::error_code error;
    const auto status = fs::status(path_, error);
    // A missing file is an empty store with nothing to keep aside.
    if (status.type() == fs::file_type::not_found) {
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    std::string text;
    if (in) {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // True both when the file could not be opened and when reading stopped before the end of the
    // file.
    if (!in && !in.eof()) {
        keepAside_ = true;
        return;
    }
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // An unparseable text gives a discarded value; valid JSON that is not an object, such as an
    // array, is kept aside too.
    if (parsed.is_discarded() || !parsed.is_object()) {
        keepAside_ = true;
        return;
    }
    *document_ = std::move(parsed);
}

std::optional<SettingValue> JsonSettingsFile::value(std::string_view key) const {
    const auto found = document_->find(key);
    if (found == document_->end()) {
        return std::nullopt;
    }
    if (found->is_boolean()) {
        return found->get<bool>();
    }
    if (found->is_number()) {
        // Whole numbers come back as doubles: 3 reads as 3.0.
        return found->get<double>();
    }
    if (found->is_string()) {
        return found->get<std::string>();
    }
    // Null, arrays and objects stay in the document but read as absent.
    return std::nullopt;
}

void JsonSettingsFile::setValue(std::string_view key, SettingValue value) {
    // Assigns whichever alternative the variant holds, so a bool is stored as JSON true or false.
    std::visit([&](auto&& typed) { (*document_)[std::string(key)] = typed; }, value);
    save();
}

void JsonSettingsFile::remove(std::string_view key) {
    const auto found = document_->find(key);
    // Removing an absent key writes nothing.
    if (found == document_->end()) {
        return;
    }
    document_->erase(found);
    save();
}

bool JsonSettingsFile::moveUnreadableFileAside() {
    std::error_code error;
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = path_;
        aside += ".corrupt-" + std::to_string(n);
        // Any existing entry, a dangling link included, takes the name.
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
        // If the unreadable file cannot be moved, the change stays in memory and the file is not
        // touched.
        if (!moveUnreadableFileAside()) {
            return;
        }
        keepAside_ = false;
    }
    // Texts that are not UTF-8 are written with replacement characters
    // rather than failing the whole write.
    const std::string text = document_->dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    fs::path temporary = path_;
    temporary += ".tmp";
    if (!writer_(temporary, text)) {
        fs::remove(temporary, error);
        return;
    }
    fs::rename(temporary, path_, error);
    if (error) {
        fs::remove(temporary, error);
    }
}

bool JsonSettingsFile::writeFile(const fs::path& path, std::string_view contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.flush();
    out.close();
    // fail() also reports an open, write or flush that failed earlier, since each leaves failbit
    // or badbit set.
    return !out.fail();
}

}  // namespace lumelo
