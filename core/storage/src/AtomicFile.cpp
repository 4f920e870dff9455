#include "lumelo/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>

namespace lumelo {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::system_category()));
}

// Where a chain of symbolic links at path ends (the path itself when it is
// not a link); the end need not exist.
fs::path followLinks(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            return path;
        }
        fs::path target = fs::read_symlink(path, error);
        if (error) {
            fail("cannot read link", path, error.value());
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    fail("cannot follow link", path, ELOOP);
}

// Closes and deletes the temporary unless the rename took it over.
class Temporary {
  public:
    Temporary(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }

    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void release() { path_.clear(); }

  private:
    fs::path path_;
    int fd_;
};

std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".lumelo-";
}

// A temporary of ours older than this is left over, whoever made it: no
// write takes that long. One named before temporaries carried the process
// that made them goes sooner.
constexpr std::int64_t staleSeconds = 10 * 60;
constexpr std::int64_t unnamedStaleSeconds = 60;

// The process that made the temporary `name` beside a file whose
// temporaries start with `prefix` (".<name>.lumelo-<process>-<n>"); 0 for one
// of the older form ".<name>.lumelo-<n>"; nothing when the name is not one
// of ours.
std::optional<pid_t> temporaryMaker(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || !name.starts_with(prefix)) {
        return std::nullopt;
    }
    name.remove_prefix(prefix.size());
    const auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) {
        return digits(name) ? std::optional<pid_t>(0) : std::nullopt;
    }
    const std::string_view process = name.substr(0, dash);
    pid_t maker = 0;
    if (!digits(process) || !digits(name.substr(dash + 1)) ||
        std::from_chars(process.data(), process.data() + process.size(), maker).ec != std::errc{} ||
        maker <= 0) {
        return std::nullopt;
    }
    return maker;
}

std::int64_t seconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec);
}

// Removes the temporaries of ours beside `target` that a killed process left:
// made by a process that is gone, or older than a write can take. `now` is
// the file system's time of the temporary just made (`own`, which stays).
// Only regular files of this user (root: of anyone) with our names go.
void removeLeftovers(const fs::path& target, const fs::path& own, const struct timespec& now) {
    const std::string prefix = temporaryPrefix(target);
    std::error_code error;
    const fs::path folder = own.parent_path();
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path& path = entry->path();
        const auto maker = temporaryMaker(path.filename().string(), prefix);
        struct stat info {};
        if (!maker || path == own || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_uid != ::geteuid() && ::geteuid() != 0)) {
            continue;
        }
        const std::int64_t age = seconds(now) - seconds(info.st_mtim);
        const bool makerGone = *maker > 0 && ::kill(*maker, 0) != 0 && errno == ESRCH;
        if (makerGone || age > (*maker > 0 ? staleSeconds : unnamedStaleSeconds)) {
            ::unlink(path.c_str());
        }
    }
}

// Created readable and writable by this process's user alone: nobody else
// can open it before it has its final owner and mode.
Temporary createTemporaryBeside(const fs::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    const std::string prefix = temporaryPrefix(target) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / (prefix + std::to_string(random() % 1'000'000'000));
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            return Temporary(candidate, fd);
        }
        if (errno != EEXIST) {
            fail("cannot create a temporary file", candidate, errno);
        }
    }
    fail("cannot create a temporary file", folder, EEXIST);
}

// This process's umask, read without changing it.
mode_t currentUmask() {
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status)) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { ::close(fd_); }

  private:
    int fd_;
};

FileVersion versionOf(const struct stat& info) {
    return {true, static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// The owner first: changing it may clear set-id bits, which the mode then restores.
void takeOwnership(const Temporary& temporary, const FileOwnership& ownership,
                   const fs::path& path) {
    struct stat own {};
    if (::fstat(temporary.fd(), &own) != 0) {
        fail("cannot set the owner of", temporary.path(), errno);
    }
    if ((own.st_uid != ownership.owner || own.st_gid != ownership.group) &&
        ::fchown(temporary.fd(), ownership.owner, ownership.group) != 0) {
        fail("cannot keep the owner of", path, errno);
    }
    if (::fchmod(temporary.fd(), static_cast<mode_t>(ownership.mode) & 07777) != 0) {
        fail("cannot set the mode of", temporary.path(), errno);
    }
}

}  // namespace

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

FileRefused::FileRefused(Reason reason, const fs::path& path)
    : fs::filesystem_error(
          reason == Reason::tooLarge ? "too large to read" : "not a regular file", path,
          std::error_code(reason == Reason::tooLarge ? EFBIG : EINVAL, std::system_category())),
      reason_(reason) {}

FileChanged::FileChanged(const fs::path& path)
    : fs::filesystem_error("changed while being edited", path,
                           std::error_code(EAGAIN, std::system_category())) {}

FileVersion fileVersion(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return versionOf(info);
}

std::optional<FileOwnership> fileOwnership(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileOwnership{static_cast<fs::perms>(info.st_mode & 07777), info.st_uid, info.st_gid};
}

std::optional<FileContent> readFileWithVersion(const fs::path& path, std::size_t maxBytes) {
    // Non-blocking, so that a FIFO in the file's place cannot hold us up; it
    // is refused below anyway.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        fail("cannot read", path, errno);
    }
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        fail("cannot read", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileRefused(FileRefused::Reason::notRegular, path);
    }
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        throw FileRefused(FileRefused::Reason::tooLarge, path);
    }
    FileContent content{{}, versionOf(info)};
    content.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail("cannot read", path, errno);
        }
        if (count == 0) {
            break;
        }
        content.bytes.append(buffer, static_cast<std::size_t>(count));
        if (content.bytes.size() > maxBytes) {  // grew while we read
            throw FileRefused(FileRefused::Reason::tooLarge, path);
        }
    }
    return content;
}

std::optional<std::string> readFileIfPresent(const fs::path& path, std::size_t maxBytes) {
    auto content = readFileWithVersion(path, maxBytes);
    if (!content) {
        return std::nullopt;
    }
    return std::move(content->bytes);
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, const WriteStep& write,
                         const ReplaceOptions& options) {
    fs::path target = followLinks(path);
    Temporary temporary = createTemporaryBeside(target);

    struct stat own {};
    if (::fstat(temporary.fd(), &own) == 0) {
        removeLeftovers(target, temporary.path(), own.st_mtim);
    }

    // Owner and mode are final before the first byte is written.
    struct stat existing {};
    std::optional<FileOwnership> ownership = options.newFile;
    if (::stat(target.c_str(), &existing) == 0) {
        ownership = FileOwnership{static_cast<fs::perms>(existing.st_mode & 07777), existing.st_uid,
                                  existing.st_gid};
    } else if (!ownership) {
        ownership =
            FileOwnership{static_cast<fs::perms>(0666 & ~currentUmask()), own.st_uid, own.st_gid};
        if (::geteuid() == 0) {
            // Root writing into someone's folder (sudo with their HOME): the
            // new file is theirs.
            if (auto folder = fileOwnership(temporary.path().parent_path())) {
                ownership->owner = folder->owner;
                ownership->group = folder->group;
            }
        }
    }
    takeOwnership(temporary, *ownership, path);

    const char* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t count = write(temporary.fd(), next, left);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            fail("cannot write", path, count < 0 ? errno : EIO);
        }
        next += count;
        left -= static_cast<std::size_t>(count);
    }
    if (::fsync(temporary.fd()) != 0) {
        fail("cannot write", path, errno);
    }
    if (temporary.close() != 0) {
        fail("cannot write", path, errno);
    }
    // As late as possible: a save by another program after this point and
    // before the rename is the one window left.
    if (options.expected && fileVersion(target) != *options.expected) {
        throw FileChanged(path);
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        fail("cannot replace", path, errno);
    }
    temporary.release();

    // Make the rename itself durable; the new content is in place already,
    // so a folder that cannot be synced is not a failure.
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

void removeStaleTemporaries(const fs::path& path) {
    const std::string prefix = temporaryPrefix(path);
    std::error_code error;
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (temporaryMaker(entry->path().filename().string(), prefix) &&
            entry->is_regular_file(error)) {
            std::error_code ignored;
            fs::remove(entry->path(), ignored);
        }
    }
}

void createFolders(const fs::path& folder) {
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error)) {
        return;
    }
    createFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0777) != 0) {
        if (errno == EEXIST && fs::is_directory(folder, error)) {
            return;  // made meanwhile
        }
        fail("cannot create the folder", folder, errno);
    }
    if (::geteuid() == 0) {
        // Root making a folder in someone's: the new folder is theirs.
        if (auto parent = fileOwnership(folder.parent_path().empty() ? fs::path(".")
                                                                     : folder.parent_path())) {
            if (::lchown(folder.c_str(), parent->owner, parent->group) != 0) {
                fail("cannot set the owner of", folder, errno);
            }
        }
    }
}

}  // namespace lumelo
