// FileTranscriptWatch on real files: what it trusts, and an interruption
// appended to a followed transcript, seen through the file system's notices.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "TestSupport.h"
#include "lumelo/platform/FileTranscriptWatch.h"

namespace lumelo {
namespace {

const QByteArray interruption =
    R"({"type":"user","isSidechain":false,"message":{"role":"user","content":[{"type":"text","text":"[Request interrupted by user]"}]}})"
    "\n";

class TranscriptWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkpath("home/.claude/projects/p"));
        transcript = home() + "/.claude/projects/p/s.jsonl";
        append(transcript, R"({"type":"user","message":{"role":"user","content":"go"}})"
                           "\n");
        watch = std::make_unique<FileTranscriptWatch>(home().toStdString());
    }

    QString home() const { return root.path() + "/home"; }

    static void append(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    QTemporaryDir root;
    QString transcript;
    std::unique_ptr<FileTranscriptWatch> watch;
};

TEST_F(TranscriptWatchTest, TrustsOnlyTheUsersJsonlFilesUnderTheHome) {
    ASSERT_TRUE(QFile(transcript).copy(root.path() + "/outside.jsonl"));
    ASSERT_TRUE(QFile::link(root.path() + "/outside.jsonl", home() + "/link.jsonl"));
    ASSERT_TRUE(QFile::link(transcript, root.path() + "/inward.jsonl"));
    ASSERT_TRUE(QFile(transcript).copy(home() + "/notes.txt"));

    EXPECT_EQ(watch->trusted(transcript.toStdString()), transcript);
    EXPECT_EQ(watch->trusted((root.path() + "/inward.jsonl").toStdString()), transcript);
    for (const QString& path :
         {root.path() + "/outside.jsonl", home() + "/link.jsonl", home() + "/notes.txt",
          home() + "/missing.jsonl", home() + "/.claude/projects/p", QString("s.jsonl"),
          home() + "/.claude/projects/p/../../../outside.jsonl"}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(watch->trusted(path.toStdString()), QString());
    }
}

TEST_F(TranscriptWatchTest, CallsBackOnAnInterruptionAppendedWhileFollowing) {
    int interruptions = 0;
    // What was there before following began does not count.
    append(transcript, interruption);
    watch->follow("s", transcript.toStdString(), [&] {
        ++interruptions;
        watch->stop("s");  // as the monitor does
    });
    append(transcript, R"({"type":"assistant","message":{"role":"assistant","content":"hi"}})"
                       "\n");
    append(transcript, interruption.left(40));
    append(transcript, interruption.mid(40));
    ASSERT_TRUE(testing::waitFor([&] { return interruptions > 0; }));
    EXPECT_EQ(interruptions, 1);

    // Stopped: later entries go unread.
    append(transcript, interruption);
    watch->follow("other", (home() + "/.claude/projects/p/s.jsonl").toStdString(), [] {});
    watch->stop("other");
    QCoreApplication::processEvents();
    EXPECT_EQ(interruptions, 1);
}

// What the path names is checked again on what was opened, at every read:
// a FIFO put in a followed transcript's place once held the app until
// someone wrote to it, and a link put there was read outside the home.
TEST_F(TranscriptWatchTest, AFollowedTranscriptSwappedForAFifoOrALinkIsNotRead) {
    const QString outside = root.path() + "/outside.jsonl";
    append(outside, QByteArray(4096, ' ') + "\n");
    const std::vector<std::pair<const char*, std::function<void()>>> swaps{
        {"a FIFO",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(transcript).constData(), 0600), 0); }},
        {"a link out of the home", [&] { ASSERT_TRUE(QFile::link(outside, transcript)); }},
    };
    for (const auto& [name, swap] : swaps) {
        SCOPED_TRACE(name);
        int interruptions = 0;
        watch->follow("s", transcript.toStdString(), [&] { ++interruptions; });
        ASSERT_TRUE(QFile::remove(transcript));
        swap();
        append(outside, interruption);
        // A followed file beside it proves the notices were handled.
        const QString beside = home() + "/.claude/projects/p/t.jsonl";
        append(beside, "");
        bool seen = false;
        watch->follow("t", beside.toStdString(), [&] { seen = true; });
        append(beside, interruption);
        ASSERT_TRUE(testing::waitFor([&] { return seen; }));
        EXPECT_EQ(interruptions, 0);
        watch->stop("s");
        watch->stop("t");
        ASSERT_TRUE(QFile::remove(transcript));
        append(transcript, "\n");
    }
}

TEST_F(TranscriptWatchTest, AnUntrustedPathIsNotFollowed) {
    int interruptions = 0;
    const QString outside = root.path() + "/outside.jsonl";
    append(outside, "");
    watch->follow("s", outside.toStdString(), [&] { ++interruptions; });
    append(outside, interruption);
    // A followed file next to it proves the notices arrive.
    bool seen = false;
    watch->follow("t", transcript.toStdString(), [&] { seen = true; });
    append(transcript, interruption);
    ASSERT_TRUE(testing::waitFor([&] { return seen; }));
    EXPECT_EQ(interruptions, 0);
}

}  // namespace
}  // namespace lumelo
