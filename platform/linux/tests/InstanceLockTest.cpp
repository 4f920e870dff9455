// The instance lock in folders prepared as a careless setup or another user
// would leave them.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>

#include "OtherUser.h"
#include "lumelo/platform/InstanceLock.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;
using Outcome = InstanceLock::Outcome;

class InstanceLockTest : public ::testing::Test {
  protected:
    // Each test has a fresh temporary root, so these names never collide across tests.
    fs::path folder(const char* name = "instance") const {
        return fs::path(root_.path().toStdString()) / name;
    }

    QTemporaryDir root_;
};

// The lock folder must end up with mode exactly 0700. The `07777` mask also keeps the setuid,
// setgid and sticky bits, so any of them would fail the check.
TEST_F(InstanceLockTest, OneHolderAtATimeWhoseProcessIsNamed) {
    const auto first = lockOnlyInstance(folder());
    ASSERT_EQ(first.outcome, Outcome::held) << first.problem;
    struct stat status {};
    ASSERT_EQ(::stat(folder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // `first` still holds the lock, so even this same process is told `busy`, and `holder` names
    // the process that holds the lock.
    const auto second = lockOnlyInstance(folder());
    EXPECT_EQ(second.outcome, Outcome::busy);
    EXPECT_EQ(second.holder, ::getpid());
}

TEST_F(InstanceLockTest, AFolderOrLockThatCannotBeTrustedIsUnusable) {
    struct Row {
        const char* label;
        // Prepares the case and returns the folder of the lock.
        std::function<fs::path()> prepare;
        std::string says;
    };
    // Each row prepares its own case under its own names beneath the root, so one row's leftovers
    // do not affect another.
    const Row rows[] = {
        {"a folder anyone may change",
         [this] {
             fs::create_directory(folder("open"));
             // `perms::all` is 0777, which makes the folder writable by group and others.
             fs::permissions(folder("open"), fs::perms::all);
             return folder("open");
         },
         "can be changed by other users"},
        {"a folder that is a link",
         [this] {
             fs::create_directory(folder("elsewhere"));
             // The link's target is an ordinary new folder, so only the link itself can be the
             // reason the folder is refused.
             fs::create_directory_symlink(folder("elsewhere"), folder("linked"));
             return folder("linked");
         },
         "can't be opened"},
        {"a lock that is a link",
         [this] {
             fs::create_directory(folder("link-lock"));
             std::ofstream(folder("target")) << "";
             // The folder is fine, but its `lock` entry is a symlink to a plain file.
             fs::create_symlink(folder("target"), folder("link-lock") / "lock");
             return folder("link-lock");
         },
         "can't be opened"},
        {"a lock that is a pipe",
         [this] {
             // A FIFO in the lock's place must be refused before anything waits on it.
             fs::create_directory(folder("pipe-lock"));
             ::mkfifo((folder("pipe-lock") / "lock").c_str(), 0600);
             return folder("pipe-lock");
         },
         "isn't a plain file"},
        {"a folder that can't be made",
         [this] {
             // The parent is a regular file, so no folder can be created below it.
             std::ofstream(folder("file")) << "";
             return folder("file") / "instance";
         },
         "can't be created"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto where = row.prepare();
        const auto lock = lockOnlyInstance(where);
        EXPECT_EQ(lock.outcome, Outcome::unusable);
        EXPECT_NE(lock.problem.find(row.says), std::string::npos) << lock.problem;
        // The message must also name the path that was given, not only the kind of problem.
        EXPECT_NE(lock.problem.find(where.string()), std::string::npos) << lock.problem;
    }
}

TEST_F(InstanceLockTest, WhatAnotherUserOwnsIsNeverTrusted) {
    std::string whyNot;
    // When no other user can be used, the reason is given as the skip message.
    const auto other = testing::otherUser(&whyNot);
    if (!other) {
        GTEST_SKIP() << whyNot;
    }
    // The folder itself, and a lock planted in a folder of ours.
    fs::create_directory(folder("theirs"));
    // Changing the owner to another user needs the rights that `otherUser` checked for.
    ASSERT_EQ(::chown(folder("theirs").c_str(), other->uid, other->gid), 0);
    const auto theirs = lockOnlyInstance(folder("theirs"));
    EXPECT_EQ(theirs.outcome, Outcome::unusable);
    EXPECT_NE(theirs.problem.find("belongs to another user"), std::string::npos) << theirs.problem;

    fs::create_directory(folder("ours"));
    // `ours` is 0700 and belongs to us, so only the lock file's owner can make it unusable.
    fs::permissions(folder("ours"), fs::perms::owner_all);
    std::ofstream(folder("ours") / "lock") << "1\n";
    ASSERT_EQ(::chown((folder("ours") / "lock").c_str(), other->uid, other->gid), 0);
    const auto planted = lockOnlyInstance(folder("ours"));
    EXPECT_EQ(planted.outcome, Outcome::unusable);
    EXPECT_NE(planted.problem.find("belongs to another user"), std::string::npos)
        << planted.problem;
}

}  // namespace
}  // namespace lumelo
