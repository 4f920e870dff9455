/*
 * Tests the ssh_host_block text functions and the SshConfigFile class that applies them to an ssh
 * configuration on disk. The block functions are pure string operations: adding appends a marked
 * Host block with a RemoteForward for one host, removing cuts that block out again (optionally
 * restoring exact bytes from a backup), and adding throws Refused on configurations it must not
 * touch. SshConfigFile reads, backs up and rewrites the real file through an injectable WriteStep.
 * The file tests check modes, the single backup, byte-exact restoring, and that a refusal or a
 * failed write leaves the file as it was.
 */
#include "lumelo/agents/SshConfigFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace lumelo {
namespace {

namespace fs = std::filesystem;
namespace block = ssh_host_block;

// RemoteForward takes the remote socket first and the local one second, so these are the remote
// path and the local target, in the order the expected block prints them.
const block::Forward forward{"/tmp/lumelo-agents.sock", "/run/user/1000/lumelo/agents.sock"};

TEST(SshHostBlockTest, AddingThenRemovingGivesBackTheUsersBytes) {
    // The cases cover empty input, a final line feed, none, trailing blank lines, CRLF endings
    // with Include and Match, and a comment alone.
    const std::string cases[] = {
        "",
        "Host work\n    User me\n",
        "Host work\n    User me",  // an unfinished last line
        "Host work\n\n\n",
        "Include ~/.ssh/config.d/*\r\nMatch host devbox exec \"true\"\r\n  User me\r\n",
        "# only a comment\n",
    };
    for (const auto& users : cases) {
        SCOPED_TRACE(users);
        const std::string added = block::adding(users, "devbox", forward);
        EXPECT_TRUE(added.starts_with(users));
        EXPECT_TRUE(added.ends_with(block::text("devbox", forward)));
        EXPECT_TRUE(block::contains(added, "devbox"));
        // Adding is idempotent: a block already present for the host leaves the text untouched.
        EXPECT_EQ(block::adding(added, "devbox", forward), added) << "added twice";
        // With the backup the bytes come back exactly; without it only an
        // unfinished last line keeps the line feed that ended it.
        EXPECT_EQ(block::removing(added, "devbox", users), users);
        // Example: "Host work\n    User me" comes back as "Host work\n    User me\n", because the
        // line feed added before the block stays; empty input stays empty.
        const std::string expected = users.empty() || users.ends_with('\n') ? users : users + "\n";
        EXPECT_EQ(block::removing(added, "devbox"), expected);
    }
}

TEST(SshHostBlockTest, TheBlockForwardsTheSocketForThatHostAlone) {
    EXPECT_EQ(block::text("devbox", forward),
              "# Lumelo's lines for devbox: its agents reach Lumelo here (lumelo remote ssh "
              "devbox --remove)\n"
              "Host devbox\n"
              "    RemoteForward /tmp/lumelo-agents.sock /run/user/1000/lumelo/agents.sock\n"
              "    StreamLocalBindUnlink yes\n"
              "# End of Lumelo's lines for devbox\n");
}

// Blocks match on the exact host, so removing "devbox" must leave the "devbox.local" block and the
// user's lines on both sides intact.
TEST(SshHostBlockTest, RemovingTakesOutExactlyLumelosBlockForThatHost) {
    std::string config = block::adding("Host a\n  User me\n", "devbox", forward);
    config = block::adding(config, "devbox.local", forward);
    config += "Host later\n  User you\n";  // the user's, after Lumelo's
    const auto removed = block::removing(config, "devbox");
    ASSERT_TRUE(removed);
    EXPECT_FALSE(block::contains(*removed, "devbox"));
    EXPECT_TRUE(block::contains(*removed, "devbox.local"));
    EXPECT_TRUE(removed->starts_with("Host a\n  User me\n"));
    EXPECT_TRUE(
        removed->ends_with(block::text("devbox.local", forward) + "Host later\n  User you\n"));
    // A user's own Host block is not Lumelo's, so there is nothing to remove and the result is
    // nullopt.
    EXPECT_EQ(block::removing("Host devbox\n  User me\n", "devbox"), std::nullopt);
}

TEST(SshHostBlockTest, ConfigurationsItMustNotChangeAreRefused) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view config;
        const char* says;
    };
    // Refused: a forward for the host in a multi-pattern Host line, keywords in any case and with
    // "=", an unclosed quote, a NUL byte, and a start marker without its end line; each message
    // must name the cause.
    const Case cases[] = {
        {"Host devbox other\n  RemoteForward 52698 localhost:52698\n"sv, "line 2"},
        {"host DEVBOX\n  remoteforward=/a /b\n"sv, "line 2"},
        {"Host x\n  ProxyCommand \"nc %h\n"sv, "quote that isn't closed on line 2"},
        {"Host x\n\0\n"sv, "NUL"},
        {"# Lumelo's lines for devbox: its agents\nHost devbox\n"sv, "without their last line"},
    };
    for (const auto& c : cases) {
        // The sv literals carry their length, so the embedded NUL survives into the std::string
        // instead of ending it.
        const std::string config(c.config);
        SCOPED_TRACE(config);
        try {
            block::adding(config, "devbox", forward);
            ADD_FAILURE() << "not refused";
        } catch (const block::Refused& refused) {
            EXPECT_NE(std::string(refused.what()).find(c.says), std::string::npos)
                << refused.what();
        }
    }
    // A forward of another host's, a pattern, or one inside a Match block is not in the way.
    for (const char* fine : {"Host other\n  RemoteForward 1 h:1\nHost devbox\n  User me\n",
                             "Host *\n  RemoteForward 52698 localhost:52698\n",
                             "Match host devbox\n  RemoteForward 1 h:1\n"}) {
        SCOPED_TRACE(fine);
        // Only a forward under a Host line naming this exact host blocks adding; wildcards and
        // Match blocks do not.
        EXPECT_NO_THROW(block::adding(fine, "devbox", forward));
    }
}

TEST(SshHostBlockTest, OnlyPlainHostNamesNameABlock) {
    // IPv6 literals with a zone suffix count as plain; user@host, spaces, wildcards, a leading
    // dash, a line feed or "#" do not.
    for (const char* host : {"devbox", "dev-box.example.org", "10.0.0.2", "fe80::1%eth0"}) {
        EXPECT_TRUE(block::isPlainHost(host)) << host;
    }
    for (const char* host : {"", "me@devbox", "dev box", "*", "-oProxyCommand=x", "a\nb", "a#b"}) {
        EXPECT_FALSE(block::isPlainHost(host)) << host;
    }
}

class SshConfigFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lumelo-ssh-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern holds the created directory afterwards;
        // a failed ASSERT in SetUp skips the test body.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home = pattern;
    }
    void TearDown() override { fs::remove_all(home); }

    fs::path configPath() const { return SshConfigFile::ofHome(home); }
    void write(std::string_view bytes) const {
        fs::create_directories(configPath().parent_path());
        std::ofstream(configPath(), std::ios::binary) << bytes;
    }
    // An absent file reads as "-", so tests can tell it from an empty one.
    std::string read(const fs::path& path) const { return readFileIfPresent(path).value_or("-"); }

    fs::path home;
};

// With no prior file there is nothing to back up; the directory gets mode 0700, the file 0600, and
// removing the only block deletes the file, so a second remove reports false.
TEST_F(SshConfigFileTest, ANewConfigurationIsPrivateAndGoesAwayWithTheBlock) {
    SshConfigFile config(configPath());
    EXPECT_TRUE(config.add("devbox", forward));
    EXPECT_EQ(fs::status(configPath().parent_path()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(configPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read(configPath()), block::text("devbox", forward));
    EXPECT_FALSE(fs::exists(config.backupPath()));
    EXPECT_TRUE(config.remove("devbox"));
    EXPECT_FALSE(fs::exists(configPath()));
    EXPECT_FALSE(config.remove("devbox"));
}

// The user's file lacks a final line feed and has group read; the backup is taken on the first add
// only, and removing both blocks restores every byte while the backup stays.
TEST_F(SshConfigFileTest, TheUsersFileIsBackedUpOnceAndComesBackByteForByte) {
    const std::string users = "Host work\n\tUser me";
    write(users);
    fs::permissions(configPath(),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SshConfigFile config(configPath());
    ASSERT_TRUE(config.add("devbox", forward));
    EXPECT_FALSE(config.add("devbox", forward));
    ASSERT_TRUE(config.add("other", forward));
    EXPECT_EQ(read(config.backupPath()), users);
    EXPECT_EQ(fs::status(configPath()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the user's mode is kept";
    ASSERT_TRUE(config.remove("other"));
    ASSERT_TRUE(config.remove("devbox"));
    EXPECT_EQ(read(configPath()), users);
    EXPECT_EQ(read(config.backupPath()), users);
}

TEST_F(SshConfigFileTest, ARefusalOrAFailedWriteLeavesTheFileAsItWas) {
    const std::string users = "Host devbox\n  RemoteForward 1 h:1\n";
    write(users);
    try {
        SshConfigFile(configPath()).add("devbox", forward);
        ADD_FAILURE() << "not refused";
    } catch (const SshConfigError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with(configPath().string() + " already has"))
            << error.what();
    }
    EXPECT_EQ(read(configPath()), users);

    write("Host work\n");
    int calls = 0;
    // The first write (the backup) succeeds and every later one fails with ENOSPC, simulating a
    // full disk during the configuration write.
    WriteStep diskFillsUp = [&calls](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++calls > 1) {  // the backup goes in, the configuration does not
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    EXPECT_THROW(SshConfigFile(configPath(), diskFillsUp).add("devbox", forward), SshConfigError);
    EXPECT_EQ(read(configPath()), "Host work\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(configPath().parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Exactly two directory entries prove no temporary file was left behind by the failed write.
    EXPECT_EQ(names.size(), 2u) << "the configuration and its backup, no temporary";
}

}  // namespace
}  // namespace lumelo
