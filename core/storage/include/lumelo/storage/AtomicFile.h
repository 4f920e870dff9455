#pragma once

#include <sys/types.h>
#include <cstddef>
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

// The whole content of the file at path (symbolic links followed). Empty when
// nothing is there (or a folder on the way is a file); every other failure (no permission, a
// directory, an I/O error) throws std::filesystem::filesystem_error, so that an existing file is
// never mistaken for a missing one.
std::optional<std::string> readFileIfPresent(const std::filesystem::path& path);

// Replaces the file at path with bytes such that any reader, and the disk
// after a crash, holds either the old content or the new, never a mixture:
// the bytes go to a temporary file in the same folder, are flushed to disk,
// and the temporary is renamed over the target. A symbolic link at path is
// followed, so the file it points to is replaced and the link stays. The
// replacement keeps the mode of the file it replaces; a new file gets
// newFileMode when given, otherwise 0666 less the umask.
//
// Throws std::filesystem::filesystem_error; the file at path is then as it
// was and no temporary is left behind.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         const WriteStep& write = systemWrite,
                         std::optional<std::filesystem::perms> newFileMode = {});

}  // namespace lumelo
