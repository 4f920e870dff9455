#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "lumelo/SettingsStore.h"

namespace lumelo {

// The settings store kept as one JSON object in a file: true/false, numbers
// (whole numbers read back as doubles) and strings under the setting keys.
// Entries of other JSON types are kept as they are but read as absent.
//
// Every change rewrites the whole file by writing a temporary file in the same
// folder and renaming it over the old one, so a reader sees either the old
// file or the new one, never part of one; the folder is created when missing.
// A file that cannot be read or parsed reads as empty and is never overwritten:
// the first change renames it to "<name>.corrupt-<n>" (the first unused n)
// and then writes a new file; if it cannot be moved, changes stay in memory.
// Failed writes are silent and leave the old file in place. Main thread only.
class JsonSettingsFile final : public SettingsStore {
  public:
    // Puts `contents` into the new file at `path`, flushed to the disk;
    // returns false on any failure.
    using FileWriter =
        std::function<bool(const std::filesystem::path& path, std::string_view contents)>;

    // Reads `path` now (a missing file is an empty store).
    explicit JsonSettingsFile(std::filesystem::path path, FileWriter writer = writeFile);
    ~JsonSettingsFile() override;

    JsonSettingsFile(const JsonSettingsFile&) = delete;
    JsonSettingsFile& operator=(const JsonSettingsFile&) = delete;

    std::optional<SettingValue> value(std::string_view key) const override;
    void setValue(std::string_view key, SettingValue value) override;
    void remove(std::string_view key) override;

    // Forgets what is in memory and reads the file again (for a process that
    // only reads what another one writes).
    void reload();

    const std::filesystem::path& path() const { return path_; }

    // The standard writer: a plain stream write and flush. The standard
    // library cannot force the data to stable storage; a platform layer that
    // can should pass a writer that does.
    static bool writeFile(const std::filesystem::path& path, std::string_view contents);

  private:
    void save();
    bool moveUnreadableFileAside();

    std::filesystem::path path_;
    FileWriter writer_;
    std::unique_ptr<nlohmann::json> document_;
    // The file on disk could not be read: keep it before replacing it.
    bool keepAside_ = false;
};

}  // namespace lumelo
