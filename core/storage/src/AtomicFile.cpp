#include "lumelo/storage/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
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

Temporary createTemporaryBeside(const fs::path& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = folder / ("." + target.filename().string() + ".lumelo-" +
                                       std::to_string(random() % 1'000'000'000));
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return Temporary(candidate, fd);
        }
        if (errno != EEXIST) {
            fail("cannot create a temporary file", candidate, errno);
        }
    }
    fail("cannot create a temporary file", folder, EEXIST);
}

}  // namespace

ssize_t systemWrite(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

std::optional<std::string> readFileIfPresent(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        fail("cannot read", path, errno);
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            int error = errno;
            ::close(fd);
            fail("cannot read", path, error);
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return content;
}

void writeFileAtomically(const fs::path& path, std::string_view bytes, const WriteStep& write,
                         std::optional<fs::perms> newFileMode) {
    fs::path target = followLinks(path);
    Temporary temporary = createTemporaryBeside(target);

    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        if (::fchmod(temporary.fd(), existing.st_mode & 07777) != 0) {
            fail("cannot set the mode of", temporary.path(), errno);
        }
    } else if (newFileMode) {
        if (::fchmod(temporary.fd(), static_cast<mode_t>(*newFileMode) & 07777) != 0) {
            fail("cannot set the mode of", temporary.path(), errno);
        }
    }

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

}  // namespace lumelo
