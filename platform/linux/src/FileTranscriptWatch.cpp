#include "lumelo/platform/FileTranscriptWatch.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace lumelo {

FileTranscriptWatch::FileTranscriptWatch(std::filesystem::path home, QObject* parent)
    : QObject(parent), home_(QFileInfo(QString::fromStdString(home.string())).canonicalFilePath()) {
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &FileTranscriptWatch::readAppended);
}

QString FileTranscriptWatch::trusted(const std::filesystem::path& path) const {
    const QFileInfo info(QString::fromStdString(path.string()));
    if (home_.isEmpty() || !info.isAbsolute() || !info.isFile() || info.suffix() != "jsonl" ||
        info.ownerId() != ::geteuid()) {
        return {};
    }
    const QString canonical = info.canonicalFilePath();
    if (!canonical.startsWith(home_ + QDir::separator()) || !QFileInfo(canonical).isFile()) {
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
    followed.offset = QFileInfo(canonical).size();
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
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const qint64 size = file.size();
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
        if (!file.seek(followed.offset)) {
            continue;
        }
        const QByteArray appended = file.read(size - followed.offset);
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
