#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <filesystem>
#include <map>
#include <string>

#include "lumelo/agents/TranscriptTail.h"
#include "lumelo/ports/TranscriptWatch.h"

namespace lumelo {

// Follows Claude Code's transcripts through the file system's change
// notices (inotify, through Qt). Trusts only a path that resolves, links
// and all, to a regular file of this user's under `home`, and checks that
// again on what it opened at every read (opened without waiting and without
// following a link swapped into its place), so a FIFO or a link put there
// later is never waited on or read; reads only what was appended since the
// session began to be followed, and of that at most maxReadBytes per
// change. Main thread only.
class FileTranscriptWatch final : public QObject, public TranscriptWatch {
  public:
    static constexpr qint64 maxReadBytes = 1 << 20;

    explicit FileTranscriptWatch(std::filesystem::path home, QObject* parent = nullptr);

    void follow(const std::string& session, const std::filesystem::path& path,
                std::function<void()> interrupted) override;
    void stop(const std::string& session) override;

    // The canonical form of a path this watch would follow; empty when it
    // would not.
    QString trusted(const std::filesystem::path& path) const;

  private:
    struct Followed {
        QString path;
        qint64 offset = 0;
        TranscriptTail tail;
        std::function<void()> interrupted;
    };

    void readAppended(const QString& path);
    bool followedByAny(const QString& path) const;

    QString home_;
    QFileSystemWatcher watcher_;
    std::map<std::string, Followed> sessions_;
};

}  // namespace lumelo
