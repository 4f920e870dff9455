#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "lumelo/storage/AtomicFile.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo {

// The settings store kept as one JSON object in a file: true/false, numbers
// (whole numbers read back as doubles) and strings under the setting keys.
// Entries of other JSON types are kept but read as absent. Every entry this
// store did not change is written back as the exact text it was read as, and
// a file that would not fit within maxSettingsFileBytes pretty-printed is
// written without spacing, so a save never grows what others put there.
//
// Every change rewrites the whole file atomically (writeFileAtomically: a
// temporary file in the same folder, flushed to disk, renamed over the old
// one), so a reader sees either the old file or the new one; the folder is
// created when missing. A file that cannot be read or parsed, is not a
// regular file, is larger than maxSettingsFileBytes or nested deeper than
// maxJsonNestingDepth reads as empty and is never overwritten: the first
// change renames it to "<name>.corrupt-<n>" (the first unused n) and then
// writes a new file; if it cannot be moved, changes stay in memory. A failed
// write leaves the old file in place, keeps the change in memory and sets
// saveProblem() until a later write works. Main thread only.
class JsonSettingsFile final : public SettingsStore {
  public:
    // A handful of settings take a few hundred bytes.
    static constexpr std::size_t maxSettingsFileBytes = 1024 * 1024;

    // Reads `path` now (a missing file is an empty store). `write` puts the
    // bytes into the temporary file; tests pass one that fails.
    explicit JsonSettingsFile(std::filesystem::path path, WriteStep write = systemWrite);
    ~JsonSettingsFile() override;

    JsonSettingsFile(const JsonSettingsFile&) = delete;
    JsonSettingsFile& operator=(const JsonSettingsFile&) = delete;

    std::optional<SettingValue> value(std::string_view key) const override;
    void setValue(std::string_view key, SettingValue value) override;
    void remove(std::string_view key) override;

    // Forgets what is in memory and reads the file again (for a process that
    // only reads what another one writes).
    void reload();

    // Runs a function a little later, on this thread: in the application,
    // once the events at hand are handled.
    using Deferral = std::function<void(std::function<void()>)>;
    // From now on a change is written through `defer`, once for all the
    // changes made until it runs: a burst of changes (a flood of commands)
    // costs one write, not one each. Empty: every change writes at once.
    // `defer` must drop its work when this store goes first.
    void deferWrites(Deferral defer);
    // Writes the changes not written yet, now; for readers about to be told
    // to read the file, and at quit (the destructor does it too).
    void flush();

    const std::filesystem::path& path() const { return path_; }

  private:
    struct Document;

    void changed();
    void save();
    bool moveUnreadableFileAside();

    std::filesystem::path path_;
    WriteStep write_;
    std::unique_ptr<Document> document_;
    // The file on disk could not be read: keep it before replacing it.
    bool keepAside_ = false;
    Deferral defer_;
    bool writePending_ = false;
};

}  // namespace lumelo
