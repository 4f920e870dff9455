#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumelo {

// The step that puts bytes into an open file, with write(2)'s contract: the
// number of bytes written (possibly fewer than asked), or -1 with errno set.
// Tests substitute one that fails partway through.
using WriteStep = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// write(2) itself.
ssize_t systemWrite(int fd, const void* data, std::size_t size);

// Larger files are refused rather than read: nothing Lumelo reads is
// legitimately bigger, and reading without a bound lets a link to /dev/zero
// take all memory.
inline constexpr std::size_t defaultMaxFileBytes = 64 * 1024 * 1024;

// A file that is there but is not one Lumelo will read: not a regular file
// (a folder, a FIFO, a device) or larger than the limit. The error code is
// EINVAL or EFBIG.
class FileRefused : public std::filesystem::filesystem_error {
  public:
    enum class Reason { notRegular, tooLarge };
    FileRefused(Reason reason, const std::filesystem::path& path);
    Reason reason() const { return reason_; }

  private:
    Reason reason_;
};

// One version of a file as Lumelo read it: another program saving the file
// changes at least one of these (a replacement changes the inode, an edit in
// place the size or the modification time).
struct FileVersion {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The version of the file at path now (links followed); `exists` false when
// nothing is there.
FileVersion fileVersion(const std::filesystem::path& path);

struct FileContent {
    std::string bytes;
    FileVersion version;
};

// The whole content of the file at path (symbolic links followed) and the
// version it was read from. Empty when nothing is there (or a folder on the
// way is a file). Throws FileRefused for a file that is not regular or larger
// than maxBytes (a FIFO is never waited on), and
// std::filesystem::filesystem_error for every other failure (no permission,
// an I/O error), so that an existing file is never mistaken for a missing one.
std::optional<FileContent> readFileWithVersion(const std::filesystem::path& path,
                                               std::size_t maxBytes = defaultMaxFileBytes);

// readFileWithVersion's bytes alone.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& path,
                                             std::size_t maxBytes = defaultMaxFileBytes);

// Who owns a file and what may be done with it.
struct FileOwnership {
    std::filesystem::perms mode = std::filesystem::perms::none;
    uid_t owner = 0;
    gid_t group = 0;
};

// The ownership of the file at path (links followed); empty when nothing is there.
std::optional<FileOwnership> fileOwnership(const std::filesystem::path& path);

// Thrown by writeFileAtomically when the file is no longer the version the
// caller read: someone else saved it in between. Nothing was replaced.
class FileChanged : public std::filesystem::filesystem_error {
  public:
    explicit FileChanged(const std::filesystem::path& path);
};

struct ReplaceOptions {
    // What a new file (nothing at path yet) is given; without it, 0666 less
    // the umask, and this process's owner and group, or when run as root,
    // those of the folder it is in.
    std::optional<FileOwnership> newFile = {};
    // Replace only while the file at path is still this version.
    std::optional<FileVersion> expected = {};
};

// Replaces the file at path with bytes such that any reader, and the disk
// after a crash, holds either the old content or the new, never a mixture:
// the bytes go to a temporary file ".<name>.lumelo-<process>-<n>" in the same
// folder, are flushed to disk, and the temporary is renamed over the target.
// The temporary is created readable by this process's user alone and has its
// final owner, group and mode before the first byte goes in, so nobody who
// may not read the file can read it on the way. Temporaries of the same
// file that a killed process left behind (their process gone, or older than
// ten minutes) are removed on the way; nothing else in the folder is. A
// symbolic link at path is followed, so the file it points to is replaced and
// the link stays. The replacement keeps the mode, owner and group of the file
// it replaces; when the owner or group cannot be kept (another user's file,
// and we are not root) nothing is replaced.
//
// Throws FileChanged (see ReplaceOptions::expected) and
// std::filesystem::filesystem_error; the file at path is then as it was and
// no temporary is left behind.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const WriteStep& write = systemWrite, const ReplaceOptions& options = {});

// Removes the temporaries that writeFileAtomically leaves beside path when
// the process is killed between creating and renaming one, however new. Only
// call it while no other process writes that file. Failures are ignored.
void removeStaleTemporaries(const std::filesystem::path& path);

// Creates the folder and any missing folders above it. Run as root, each new
// folder gets the owner and group of the one it is in, so that a folder made
// in a user's home is theirs. Throws std::filesystem::filesystem_error.
void createFolders(const std::filesystem::path& folder);

}  // namespace lumelo
