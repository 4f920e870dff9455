#include "lumelo/platform/FileTranscriptWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "lumelo/platform/OwnedFd.h"

namespace lumelo {

namespace {

// Where the file open as fd is, as the kernel names it (links resolved).
QString openedPath(int fd) {
    char target[PATH_MAX];
    const auto link = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length >= ssize_t(sizeof target)) {
        return {};
    }
    return QFile::decodeName(QByteArray(target, int(length)));
}

// Opens the transcript at `canonical` and checks what was opened, not what
// the path named a moment earlier: never waits on a FIFO, never follows a
// link put in the file's place, and keeps the file only when it is a regular
// file of this user's under `home`. Not open when it is not one.
OwnedFd openTranscript(const QString& canonical, const QString& home, struct stat& info) {
    OwnedFd file(::open(QFile::encodeName(canonical).constData(),
                        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() ||
        !openedPath(file.get()).startsWith(home + QDir::separator())) {
        return OwnedFd(-1);
    }
    return file;
}

}  // namespace

FileTranscriptWatch::FileTranscriptWatch(std::filesystem::path home, QObject* parent)
    : QObject(parent), home_(QFileInfo(QString::fromStdString(home.string())).canonicalFilePath()) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileTranscriptWatch::readAppended);
}

QString FileTranscriptWatch::trusted(const std::filesystem::path& path) const {
    const QFileInfo info(QString::fromStdString(path.string()));
    if (home_.isEmpty() || !info.isAbsolute() || info.suffix() != "jsonl") {
        return {};
    }
    const QString canonical = info.canonicalFilePath();
    struct stat opened {};
    if (canonical.isEmpty() || !openTranscript(canonical, home_, opened)) {
        return {};
    }
    return canonical;
}

void FileTranscriptWatch::follow(const std::string& session, const std::filesystem::path& path,
                                 std::function<void()> interrupted) {
    const QString canonical = trusted(path);
    if (canonical.isEmpty()) {
        stop(session);
        return;
    }
    if (auto found = sessions_.find(session);
        found != sessions_.end() && found->second.path == canonical) {
        found->second.interrupted = std::move(interrupted);
        return;
    }
    stop(session);
    Followed followed;
    followed.path = canonical;
    struct stat opened {};
    if (!openTranscript(canonical, home_, opened)) {
        return;
    }
    followed.offset = opened.st_size;
    followed.interrupted = std::move(interrupted);
    sessions_.emplace(session, std::move(followed));
    if (!watcher_.files().contains(canonical)) {
        watcher_.addPath(canonical);
    }
}

void FileTranscriptWatch::stop(const std::string& session) {
    auto found = sessions_.find(session);
    if (found == sessions_.end()) {
        return;
    }
    const QString path = found->second.path;
    sessions_.erase(found);
    if (!followedByAny(path)) {
        watcher_.removePath(path);
    }
}

bool FileTranscriptWatch::followedByAny(const QString& path) const {
    for (const auto& [session, followed] : sessions_) {
        if (followed.path == path) {
            return true;
        }
    }
    return false;
}

void FileTranscriptWatch::readAppended(const QString& path) {
    // Called back after the loop: a callback may stop following.
    std::vector<std::function<void()>> interruptions;
    for (auto& [session, followed] : sessions_) {
        if (followed.path != path) {
            continue;
        }
        struct stat opened {};
        const OwnedFd file = openTranscript(path, home_, opened);
        if (!file) {
            continue;
        }
        const qint64 size = opened.st_size;
        if (size < followed.offset) {
            // Cut short or replaced: start again from its end.
            followed.offset = size;
            followed.tail.skipToNextLine();
            continue;
        }
        if (size - followed.offset > maxReadBytes) {
            followed.offset = size - maxReadBytes;
            followed.tail.skipToNextLine();
        }
        QByteArray appended(size - followed.offset, Qt::Uninitialized);
        qint64 got = 0;
        while (got < appended.size()) {
            const ssize_t read =
                ::pread(file.get(), appended.data() + got, size_t(appended.size() - got),
                        off_t(followed.offset + got));
            if (read < 0 && errno == EINTR) {
                continue;
            }
            if (read <= 0) {
                break;
            }
            got += read;
        }
        appended.truncate(int(got));
        followed.offset += appended.size();
        if (followed.tail.append(std::string_view(appended.constData(), appended.size()))) {
            interruptions.push_back(followed.interrupted);
        }
    }
    // A file replaced by a rename drops out of the watcher; take it back.
    if (followedByAny(path) && !watcher_.files().contains(path) && QFileInfo::exists(path)) {
        watcher_.addPath(path);
    }
    for (const auto& interrupted : interruptions) {
        interrupted();
    }
}

}  // namespace lumelo
