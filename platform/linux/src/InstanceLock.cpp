/*
 * Keeps one instance per user by holding an exclusive flock on a lock file in a private folder
 * beside the defaults file. lockOnlyInstance creates the folder with mode 0700 and opens both
 * folder and file without following links. It refuses either when another user owns it or others
 * can write it, and returns the reason as text. On success it writes its pid into the file and
 * leaves the descriptor open for the process's lifetime. When the lock is busy, it returns the pid
 * read back from the file.
 */
#include "lumelo/platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "lumelo/platform/OwnedFd.h"
#include "lumelo/platform/SettingsLocation.h"

namespace lumelo {

namespace {

InstanceLock unusable(std::string problem) {
    return {InstanceLock::Outcome::unusable, 0, std::move(problem)};
}

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

std::string because(const std::filesystem::path& path, const char* what, int error) {
    return quoted(path) + " " + what + " (" + std::strerror(error) + ")";
}

// Why a folder or file of the lock is not safe to trust, or empty.
std::string untrusted(const struct stat& status, const std::filesystem::path& path) {
    if (status.st_uid != ::geteuid()) {
        return quoted(path) + " belongs to another user";
    }
    if (status.st_mode & (S_IWGRP | S_IWOTH)) {
        return quoted(path) + " can be changed by other users";
    }
    return {};
}

pid_t writtenHolder(int fd) {
    char text[32] = {};
    // Reads at most 31 bytes so the buffer stays NUL-terminated; strtol must then stop at a
    // newline or the end, so "123\n" gives 123 while "12x" or an empty file gives 0.
    const ssize_t size = ::pread(fd, text, sizeof text - 1, 0);
    if (size <= 0) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && (*end == '\n' || *end == '\0') ? pid_t(pid) : 0;
}

void writeHolder(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    // Truncating first leaves only the new pid line in the file, whatever an earlier holder wrote.
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
}

}  // namespace

std::filesystem::path instanceLockFolder() {
    return defaultsFilePath().parent_path() / "instance";
}

InstanceLock lockOnlyInstance(const std::filesystem::path& folder) {
    std::error_code ignored;
    // Errors are ignored here; the mkdir below reports a parent that still can't be used.
    std::filesystem::create_directories(folder.parent_path(), ignored);
    // EEXIST is accepted because the folder stays from earlier runs; whether it is a real, private
    // folder is checked on the opened descriptor below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return unusable(because(folder, "can't be created", errno));
    }
    // O_NOFOLLOW makes a symlink put in the folder's place fail to open rather than be followed.
    OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        return unusable(because(folder, "can't be opened", errno));
    }
    struct stat status {};
    if (::fstat(dir.get(), &status) != 0) {
        return unusable(because(folder, "can't be examined", errno));
    }
    if (auto problem = untrusted(status, folder); !problem.empty()) {
        return unusable(problem);
    }
    const auto path = folder / "lock";
    // Non-blocking: whatever sits there, opening it never waits.
    OwnedFd lock(
        ::openat(dir.get(), "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (lock.get() < 0) {
        return unusable(because(path, "can't be opened", errno));
    }
    if (::fstat(lock.get(), &status) != 0) {
        return unusable(because(path, "can't be examined", errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return unusable(quoted(path) + " isn't a plain file");
    }
    if (auto problem = untrusted(status, path); !problem.empty()) {
        return unusable(problem);
    }
    // LOCK_NB makes a lock held by another process fail at once with EWOULDBLOCK instead of
    // waiting.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return {InstanceLock::Outcome::busy, writtenHolder(lock.get()), {}};
        }
        return unusable(because(path, "can't be locked", errno));
    }
    writeHolder(lock.get());
    lock.release();  // held, and so locked, until the process ends
    return {InstanceLock::Outcome::held, 0, {}};
}

}  // namespace lumelo
