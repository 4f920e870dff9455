// The agents socket with real sockets: what a line may say, who may talk,
// and the bounds that keep a flood or a stuck peer from costing the app.
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "OtherUser.h"
#include "TestSupport.h"
#include "lumelo/contract/AgentsSocket.h"
#include "lumelo/platform/AgentsSocketServer.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;

std::string text(const NotificationInfo& info, const char* key) {
    const auto* value = notificationText(info, key);
    return value ? *value : "<none>";
}

TEST(AgentEventLine, KeepsTheAgentKeysAndTheHostOnly) {
    struct Row {
        const char* what;
        std::string line;
        bool accepted;
        // Rows that keep the default expect no host key: a host equal to the local name passed
        // below, here, and a non-text host are both dropped while the line is still accepted.
        std::string host = "<none>";
    };
    // One byte past agents_socket::maxWordBytes, so the session value is just too long.
    const std::string longWord(agents_socket::maxWordBytes + 1, 'x');
    const Row rows[] = {
        {"another machine",
         R"({"source":"claude","state":"waiting","session":"s","host":"devbox"})", true, "devbox"},
        {"this machine by name", R"({"source":"claude","state":"waiting","host":"here"})", true},
        {"no host", R"({"source":"codex","state":"working"})", true},
        {"a host that is no text", R"({"source":"codex","state":"working","host":7})", true},
        {"not JSON", "source=claude state=waiting", false},
        {"an array", R"([{"source":"claude","state":"waiting"}])", false},
        {"two objects", R"({"source":"claude","state":"waiting"}{})", false},
        {"no state", R"({"source":"claude"})", false},
        {"a state that is no text", R"({"source":"claude","state":1})", false},
        {"too long a session",
         R"({"source":"claude","state":"waiting","session":")" + longWord + "\"}", false},
        {"a host with a line break", R"({"source":"claude","state":"waiting","host":"a\nb"})",
         false},
        {"nested too deeply",
         R"({"source":"claude","state":"waiting","x":)" + std::string(20, '[') +
             std::string(20, ']') + "}",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto info = agentEventFromLine(row.line, "here");
        ASSERT_EQ(info.has_value(), row.accepted);
        if (info) {
            EXPECT_EQ(text(*info, "host"), row.host);
        }
    }
    // Whatever else a line names (a file, a process) never gets further.
    const auto info =
        agentEventFromLine(R"({"source":"claude","state":"working","session":"s","host":"devbox",)"
                           R"("transcript":"/etc/shadow","agentProcess":"1 2 3"})",
                           "here");
    ASSERT_TRUE(info);
    // Only source, state, session and host survive; transcript and agentProcess are dropped
    // although the line is accepted.
    EXPECT_EQ(*info, (NotificationInfo{{"source", std::string("claude")},
                                       {"state", std::string("working")},
                                       {"session", std::string("s")},
                                       {"host", std::string("devbox")}}));
}

// Each test gets a folder named after the process id under the temp directory and a server
// listening inside it whose callback appends every event to received_; the destructor deletes the
// whole folder.
class AgentsSocketTest : public ::testing::Test {
  protected:
    ~AgentsSocketTest() override { fs::remove_all(root_); }

    fs::path socketPath() const { return root_ / "lumelo" / "agents.sock"; }

    // Returns a connected Unix stream socket, or -1 after closing it when connect fails.
    int connectClient() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socketPath().c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // An ASSERT inside a helper returns only from the helper, so a short write fails the test
    // while the caller goes on.
    static void send(int fd, const std::string& bytes) {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // One newline-terminated event whose session marks it, so sessions() can tell events apart.
    static std::string line(const char* session) {
        return std::string(R"({"source":"claude","state":"waiting","host":"devbox","session":")") +
               session + "\"}\n";
    }

    std::vector<std::string> sessions() const {
        std::vector<std::string> out;
        for (const auto& info : received_) {
            out.push_back(text(info, "session"));
        }
        return out;
    }

    fs::path root_ =
        fs::temp_directory_path() / ("lumelo-agents-socket-" + std::to_string(::getpid()));
    // Reachable by another user's process, so that only the server's own
    // check can refuse it; made before the server listens in it.
    bool made_ = [this] {
        fs::create_directories(root_);
        fs::permissions(root_,
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        return true;
    }();
    std::vector<NotificationInfo> received_;
    // Declared after the folder setup and received_, so both exist before the server is built.
    AgentsSocketServer server_{socketPath(), "laptop",
                               [this](const NotificationInfo& info) { received_.push_back(info); }};
};

TEST_F(AgentsSocketTest, ListensPrivatelyAndHearsLinesOfThisUser) {
    ASSERT_TRUE(server_.isListening()) << server_.problem();
    struct stat status {};
    ASSERT_EQ(::stat(socketPath().parent_path().c_str(), &status), 0);
    // The server makes the lumelo folder owner-only and the socket owner read-write, inside the
    // more open root the fixture made.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(socketPath().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const int client = connectClient();
    ASSERT_GE(client, 0);
    // The first write holds a whole event, a junk line, an empty line and the first 20 bytes of
    // the next event; the junk and the empty line give nothing, and the split event is joined once
    // its rest arrives.
    send(client, line("a") + "junk\n\n" + line("b").substr(0, 20));
    send(client, line("b").substr(20));
    send(client, R"({"source":"claude","state":"working","session":"c"})");  // last, no line feed
    ::close(client);
    ASSERT_TRUE(testing::waitFor([&] { return received_.size() == 3; }));
    EXPECT_EQ(sessions(), (std::vector<std::string>{"a", "b", "c"}));
    // Once the peer has closed, the server drops the connection.
    EXPECT_TRUE(testing::waitFor([&] { return server_.connectionCount() == 0; }));
}

TEST_F(AgentsSocketTest, ReplacesASocketLeftBehindAndRemovesItsOwnAtTheEnd) {
    const auto path = socketPath();
    {
        // An earlier run's socket, still there: a new server listens anew.
        AgentsSocketServer again(
            path, "laptop", [this](const NotificationInfo& info) { received_.push_back(info); });
        ASSERT_TRUE(again.isListening()) << again.problem();
        // The path now belongs to the new server; both servers' callbacks fill received_.
        const int client = connectClient();
        send(client, line("a"));
        ::close(client);
        ASSERT_TRUE(testing::waitFor([&] { return received_.size() == 1; }));
    }
    // The inner server removes its socket file when destroyed.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(AgentsSocketTest, AnOverlongLineClosesItsConnection) {
    const int client = connectClient();
    ASSERT_GE(client, 0);
    send(client, line("a"));
    // More than maxLineBytes with no line feed: the server closes the connection, so the line
    // after it is never read.
    send(client, std::string(agents_socket::maxLineBytes + 10, ' '));
    send(client, line("never"));
    char byte = 0;
    pollfd ready{client, POLLIN, 0};
    // poll reports readable once the peer has closed; reading 0 bytes or an error then confirms
    // it.
    ASSERT_TRUE(testing::waitFor([&] { return ::poll(&ready, 1, 0) == 1; }));
    EXPECT_LE(::read(client, &byte, 1), 0);  // closed by the server
    ::close(client);
    // The event sent before the overlong bytes is still heard.
    EXPECT_EQ(sessions(), std::vector<std::string>{"a"});
}

// Peers that connect and say nothing hold every place; the next one waits in
// the queue, unlost, until a place is free.
TEST_F(AgentsSocketTest, ConnectionsBeyondTheBoundWaitTheirTurn) {
    std::vector<int> silent;
    // Every one of maxConnections places is taken by a peer that never writes.
    for (int i = 0; i < agents_socket::maxConnections; ++i) {
        silent.push_back(connectClient());
        ASSERT_GE(silent.back(), 0);
    }
    ASSERT_TRUE(testing::waitFor(
        [&] { return server_.connectionCount() == agents_socket::maxConnections; }));
    // The listen queue still accepts the late connect, so it succeeds though the server has not
    // taken it.
    const int late = connectClient();
    ASSERT_GE(late, 0);
    send(late, line("late"));
    ::close(late);
    for (int turn = 0; turn < 3; ++turn) {
        // A few event-loop turns give the server the chance to take it early; nothing may arrive
        // yet.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(received_.empty());
    ::close(silent.front());
    // Freeing one place lets the queued peer in, and its line, written before close, is still
    // read.
    ASSERT_TRUE(testing::waitFor([&] { return received_.size() == 1; }));
    for (std::size_t i = 1; i < silent.size(); ++i) {
        ::close(silent[i]);
    }
}

TEST_F(AgentsSocketTest, AnotherUsersConnectionIsClosedUnheard) {
    std::string whyNot;
    const auto other = testing::otherUser(&whyNot);
    if (!other) {
        GTEST_SKIP() << whyNot;
    }
    // As if the folder's and the socket's modes were lost: the peer check alone.
    ASSERT_EQ(::chmod(socketPath().parent_path().c_str(), 0711), 0);
    ASSERT_EQ(::chmod(socketPath().c_str(), 0666), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups go first, then the group, then the user; after setuid the process
        // could no longer change its group ids. Exit codes 2 to 4 name the step that failed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(other->gid) != 0 ||
            ::setuid(other->uid) != 0) {
            ::_exit(2);
        }
        const int fd = connectClient();
        if (fd < 0) {
            ::_exit(3);
        }
        const std::string bytes = line("theirs");
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            ::_exit(4);
        }
        // Closed by the server, unread: the end arrives at once.
        pollfd ready{fd, POLLIN, 0};
        char byte = 0;
        ::_exit(::poll(&ready, 1, 10000) == 1 && ::read(fd, &byte, 1) <= 0 ? 0 : 5);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // WNOHANG keeps this thread, where the server runs, from blocking while the child works.
    ASSERT_TRUE(testing::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The other user's line never reached the callback.
    EXPECT_TRUE(received_.empty());
}

}  // namespace
}  // namespace lumelo
