#include "lumelo/agents/SshConfigFile.h"

#include <optional>
#include <string>

#include "FileEditFailure.h"

namespace lumelo {

namespace fs = std::filesystem;

namespace {

// Another program saving the file between our read and our replace makes
// us start over, a few times at most.
constexpr int maxAttempts = 5;

constexpr auto ownerOnlyFile = fs::perms::owner_read | fs::perms::owner_write;

// Runs one edit and turns whatever it throws into a sentence naming the file.
template <class Edit>
auto explained(const fs::path& file, Edit&& edit) {
    const std::string name = file.string();
    try {
        return edit();
    } catch (const SshConfigError&) {
        throw;
    } catch (const ssh_host_block::Refused& refused) {
        throw SshConfigError(name + " " + refused.what());
    } catch (const fs::filesystem_error&) {
        throw SshConfigError(*fileEditFailure(file));
    }
}

// The folder ssh reads its configuration from: made private when Lumelo makes it.
void createPrivateFolder(const fs::path& folder) {
    if (fs::is_directory(folder)) {
        return;
    }
    createFolders(folder);
    fs::permissions(folder, fs::perms::owner_all);
}

// A new file of the folder's owner that only they may read.
FileOwnership privateFileIn(const fs::path& folder) {
    FileOwnership ownership = fileOwnership(folder).value_or(FileOwnership{});
    ownership.mode = ownerOnlyFile;
    return ownership;
}

}  // namespace

SshConfigFile::SshConfigFile(fs::path file, WriteStep write)
    : file_(std::move(file)), write_(std::move(write)) {}

fs::path SshConfigFile::ofHome(const fs::path& home) {
    return home / ".ssh" / "config";
}

fs::path SshConfigFile::backupPath() const {
    fs::path backup = file_;
    backup += ".before-lumelo";
    return backup;
}

bool SshConfigFile::contains(std::string_view host) const noexcept {
    try {
        const auto bytes = readFileIfPresent(file_);
        return bytes && ssh_host_block::contains(*bytes, host);
    } catch (...) {
        return false;
    }
}

bool SshConfigFile::add(std::string_view host, const ssh_host_block::Forward& forward) const {
    return explained(file_, [&] {
        createPrivateFolder(file_.parent_path());
        for (int attempt = 1;; ++attempt) {
            const std::optional<FileContent> read = readFileWithVersion(file_);
            const std::string bytes = read ? read->bytes : std::string();
            const std::string updated = ssh_host_block::adding(bytes, host, forward);
            if (read && updated == bytes) {
                return false;
            }
            if (read && !fs::exists(fs::symlink_status(backupPath()))) {
                // The copy may hold secrets (host names, key paths): the
                // file's own owner, group and mode.
                writeFileAtomically(backupPath(), bytes, write_, {.newFile = fileOwnership(file_)});
            }
            try {
                writeFileAtomically(file_, updated, write_,
                                    {.newFile = privateFileIn(file_.parent_path()),
                                     .expected = read ? read->version : FileVersion{}});
                return true;
            } catch (const FileChanged&) {
                if (attempt == maxAttempts) {
                    throw;
                }
            }
        }
    });
}

bool SshConfigFile::remove(std::string_view host) const {
    return explained(file_, [&] {
        for (int attempt = 1;; ++attempt) {
            const std::optional<FileContent> read = readFileWithVersion(file_);
            if (!read) {
                return false;
            }
            const std::optional<std::string> backup = readFileIfPresent(backupPath());
            const auto updated = ssh_host_block::removing(read->bytes, host, backup);
            if (!updated) {
                return false;
            }
            try {
                if (updated->empty() && !backup) {
                    // Lumelo made the file and nothing else is in it.
                    if (fileVersion(file_) != read->version) {
                        throw FileChanged(file_);
                    }
                    fs::remove(file_);
                } else {
                    writeFileAtomically(file_, *updated, write_, {.expected = read->version});
                }
                return true;
            } catch (const FileChanged&) {
                if (attempt == maxAttempts) {
                    throw;
                }
            }
        }
    });
}

}  // namespace lumelo
