// lumelo-hook as the agents run it: a real process posting on a private
// session bus, with a receiver checking every Posted signal.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BusDaemon.h"
#include "PostedReceiver.h"
#include "ProcessRun.h"

namespace lumelo::hook::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: a run normally takes milliseconds; this only tells a hang.
constexpr auto runLimit = 10s;
// A hook that ignores its deadline waits for the bus's 25 s default or forever.
constexpr auto hangGuard = 3s;

// Expected fields of the posted signal's user info; an empty transcript means the "transcript" key
// must be absent.
struct Expected {
    std::string source;
    std::string state;
    std::string session;
    std::string transcript = {};
};

// One temporary root, one private bus daemon and one receiver are shared by every test of the
// suite. They are created once in SetUpTestSuite and held through raw pointers until
// TearDownTestSuite.
class HookProcess : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps concurrent test processes apart, and the tree left by
        // an earlier run is removed first.
        root_ = new fs::path(fs::temp_directory_path() /
                             ("lumelo-hook-test-" + std::to_string(::getpid())));
        fs::remove_all(*root_);
        for (const char* dir : {"home", "config", "runtime", "empty-runtime"}) {
            fs::create_directories(*root_ / dir);
        }
        // The runtime directory, which holds the bus socket, gets owner-only permissions.
        fs::permissions(*root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // Nothing in this process may reach the machine's own session.
        ::setenv("HOME", (*root_ / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (*root_ / "runtime").c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The bus socket lives at runtime/bus, which is where the test without an address expects
        // the hook to find it.
        bus_ = new lumelo::testing::BusDaemon((*root_ / "runtime" / "bus").string());
        receiver_ = new PostedReceiver(bus_->address());
    }

    // Deleted in reverse order: the receiver goes before the bus it listens on, and the root is
    // removed last.
    static void TearDownTestSuite() {
        delete receiver_;
        delete bus_;
        fs::remove_all(*root_);
        delete root_;
    }

    // The environment of a hook run: temporary user directories, and the
    // private bus unless `busAddress` says otherwise.
    static std::vector<std::string> hookEnvironment(std::optional<std::string> busAddress,
                                                    const fs::path& runtime) {
        // The hook's environment is listed in full: user directories under the test root and a
        // fixed PATH, plus the bus address only when one is given.
        std::vector<std::string> env = {
            "HOME=" + (*root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (*root_ / "config").string(),
            "XDG_RUNTIME_DIR=" + runtime.string(),
            "PATH=/usr/bin:/bin",
        };
        // Leaving the address out makes the hook search the runtime directory; an empty string is
        // still passed as an empty address.
        if (busAddress) {
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + *busAddress);
        }
        return env;
    }

    static std::vector<std::string> command(const std::vector<std::string>& words) {
        // The hook binary at LUMELO_HOOK_PATH comes first, followed by the words as its arguments.
        std::vector<std::string> argv = {LUMELO_HOOK_PATH};
        argv.insert(argv.end(), words.begin(), words.end());
        return argv;
    }

    static fs::path* root_;
    static lumelo::testing::BusDaemon* bus_;
    static PostedReceiver* receiver_;
};

fs::path* HookProcess::root_ = nullptr;
lumelo::testing::BusDaemon* HookProcess::bus_ = nullptr;
PostedReceiver* HookProcess::receiver_ = nullptr;

struct Case {
    const char* what;
    std::vector<std::string> words;
    std::optional<std::string> input;  // none: standard input is left open and never written
    std::optional<Expected> expected;
};

TEST_F(HookProcess, PostsOneAgentNotificationPerReportingRun) {
    const std::vector<Case> cases = {
        {"claude PreToolUse with a session",
         {"claude"},
         R"({"hook_event_name":"PreToolUse","session_id":"s1"})",
         Expected{"claude", "working", "s1"}},
        {"codex PermissionRequest without a session",
         {"codex"},
         R"({"hook_event_name":"PermissionRequest"})",
         Expected{"codex", "waiting", "default"}},
        {"event outside the table", {"claude"}, R"({"hook_event_name":"PreCompact"})", {}},
        {"empty input", {"claude"}, "", {}},
        {"a JSON array", {"claude"}, R"([{"hook_event_name":"Stop"}])", {}},
        {"a bare number", {"claude"}, "17", {}},
        {"numeric session",
         {"claude"},
         R"({"hook_event_name":"Stop","session_id":5})",
         Expected{"claude", "waiting", "default"}},
        {"empty session",
         {"claude"},
         R"({"hook_event_name":"SessionEnd","session_id":""})",
         Expected{"claude", "ended", ""}},
        {"with the transcript's path",
         {"claude"},
         R"({"hook_event_name":"StopFailure","session_id":"s2","transcript_path":"/h/s2.jsonl"})",
         Expected{"claude", "waiting", "s2", "/h/s2.jsonl"}},
        {"a transcript path with a NUL is left out",
         {"claude"},
         R"({"hook_event_name":"Stop","session_id":"s3","transcript_path":"/h/\u0000"})",
         Expected{"claude", "waiting", "s3"}},
        // The agent waits for the run: neither of these may hold it.
        {"standard input never closed", {"claude"}, {}, {}},
        {"more than a megabyte of input",
         {"claude"},
         R"({"hook_event_name":"Stop","pad":")" + std::string(2 << 20, 'x') + R"("})",
         {}},
        {"session with a NUL cannot travel",
         {"claude"},
         R"({"hook_event_name":"Stop","session_id":"a\u0000b"})",
         {}},
        // Explicit forms leave standard input open: reading it would hang the run.
        {"opencode working abc",
         {"opencode", "working", "abc"},
         {},
         Expected{"opencode", "working", "abc"}},
        {"claude waiting, input not read",
         {"claude", "waiting"},
         {},
         Expected{"claude", "waiting", "default"}},
        {"empty third word",
         {"opencode", "working", ""},
         {},
         Expected{"opencode", "working", "default"}},
        {"state outside the three", {"opencode", "busy", "abc"}, {}, {}},
        {"single other word", {"opencode"}, {}, {}},
        {"source that is not UTF-8", {"open\xff", "working"}, {}, {}},
    };
    // The runtime directory is the empty one, so the hook can reach the bus only through the
    // address given here.
    const auto env = hookEnvironment(bus_->address(), *root_ / "empty-runtime");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An absent input is passed as nullptr, which leaves the hook's standard input open and
        // unwritten.
        const auto run = runProcess(command(c.words), env, c.input ? &*c.input : nullptr, runLimit);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");

        // Each case takes what its own run posted before the next run starts.
        const auto posted = receiver_->collectUntilMarker(runLimit);
        if (!c.expected) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].name, "com.quarnfield.lumelo.agent");
        // Every user-info value must be a string.
        EXPECT_EQ(posted[0].nonStringValues, 0);
        std::map<std::string, std::string> userInfo = {
            {"source", c.expected->source},
            {"state", c.expected->state},
            {"session", c.expected->session},
        };
        if (!c.expected->transcript.empty()) {
            userInfo["transcript"] = c.expected->transcript;
        }
        // The agent that ran the hook is this test: "<pid> <start> <pid namespace>".
        auto received = posted[0].userInfo;
        ASSERT_TRUE(received.contains("agentProcess"));
        EXPECT_TRUE(received["agentProcess"].starts_with(std::to_string(::getpid()) + " "));
        received.erase("agentProcess");
        // The project is the folder the agent ran the hook in: here, this test's.
        EXPECT_EQ(received["project"], std::filesystem::current_path().string());
        received.erase("project");
        EXPECT_EQ(received, userInfo);
    }
}

// Agents run their hooks through `sh -c`: the agent is the shell's parent.
TEST_F(HookProcess, NamesTheAgentBehindTheShellItRanThrough) {
    // The trailing "; :" gives sh a second command, so it cannot simply replace itself with the
    // hook. The hook's parent is then the shell, and the shell's parent is the test.
    const std::string line = std::string("'") + LUMELO_HOOK_PATH + "' opencode working s1; :";
    const auto run =
        runProcess({"/bin/sh", "-c", line},
                   hookEnvironment(bus_->address(), *root_ / "empty-runtime"), nullptr, runLimit);
    EXPECT_EQ(run.status, 0);
    const auto posted = receiver_->collectUntilMarker(runLimit);
    ASSERT_EQ(posted.size(), 1u);
    const auto agent = posted[0].userInfo.at("agentProcess");
    EXPECT_TRUE(agent.starts_with(std::to_string(::getpid()) + " ")) << agent;
}

TEST_F(HookProcess, NoWordsPrintsUsageToStandardErrorOnly) {
    const auto run = runProcess(
        command({}), hookEnvironment(bus_->address(), *root_ / "empty-runtime"), nullptr, runLimit);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    // Standard-input agents come first and end with "source"; copilot, which takes an event word,
    // goes on the second line.
    EXPECT_EQ(run.err,
              "usage: lumelo-hook <claude|codex|gemini|qwen|droid|cursor|source> "
              "[working|waiting|ended] [session]\n"
              "       lumelo-hook <copilot> <event>\n");
    EXPECT_TRUE(receiver_->collectUntilMarker(runLimit).empty());
}

TEST_F(HookProcess, FindsTheBusInTheRuntimeDirectoryWithoutAnAddress) {
    // There is no address, and the runtime directory is the one holding runtime/bus, so the hook
    // must find the socket there by itself.
    const auto run =
        runProcess(command({"opencode", "ended", "r1"}),
                   hookEnvironment(std::nullopt, *root_ / "runtime"), nullptr, runLimit);
    EXPECT_EQ(run.status, 0);
    const auto posted = receiver_->collectUntilMarker(runLimit);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].userInfo.at("session"), "r1");
}

TEST_F(HookProcess, WithoutASessionBusExitsAtOnceAndQuietly) {
    const std::string input = R"({"hook_event_name":"PreToolUse","session_id":"s1"})";
    const fs::path emptyRuntime = *root_ / "empty-runtime";
    // Each of these gives the hook no reachable bus. Every run must still exit 0, print nothing
    // and finish within hangGuard.
    const std::vector<std::pair<const char*, std::optional<std::string>>> addresses = {
        {"no address, no bus in the runtime directory", std::nullopt},
        {"empty address", ""},
        {"socket that does not exist", "unix:path=" + (emptyRuntime / "nothing").string()},
        {"not an address", "bogus"},
        {"unknown transport", "carrier-pigeon:coop=1"},
    };
    for (const auto& [what, address] : addresses) {
        SCOPED_TRACE(what);
        const auto run = runProcess(command({"claude"}), hookEnvironment(address, emptyRuntime),
                                    &input, runLimit);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_LT(run.elapsed, hangGuard);
    }
}

// A socket that accepts connections and never says a word.
class SilentBus {
  public:
    // The path is copied into sun_path with room left for the terminating zero, which comes from
    // the zeroed address.
    explicit SilentBus(const fs::path& path) : path_(path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.string().copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0) {
            throw std::runtime_error("cannot listen on " + path.string());
        }
        // poll wakes every 50 ms so the stop flag is checked. Accepted clients are kept open and
        // never read or written, so the hook's connection stays up with no reply.
        acceptor_ = std::thread([this] {
            while (!stop_) {
                pollfd fd{listener_, POLLIN, 0};
                if (::poll(&fd, 1, 50) > 0) {
                    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        clients_.push_back(client);
                        ++accepted_;
                    }
                }
            }
        });
    }
    // The acceptor thread is stopped and joined before the sockets are closed, so it cannot add to
    // clients_ while they are being closed.
    ~SilentBus() {
        stop_ = true;
        acceptor_.join();
        for (int client : clients_) {
            ::close(client);
        }
        ::close(listener_);
        fs::remove(path_);
    }
    int accepted() const { return accepted_; }

  private:
    fs::path path_;
    int listener_ = -1;
    std::vector<int> clients_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
};

// One accepted connection shows that the hook did reach the silent socket. The elapsed time then
// shows that it gave up within hangGuard, well before the bus's own default timeout.
TEST_F(HookProcess, ABusThatNeverAnswersDoesNotHoldTheHook) {
    const fs::path socket = *root_ / "silent";
    SilentBus silent(socket);
    const std::string input = R"({"hook_event_name":"Stop","session_id":"s1"})";
    const auto run =
        runProcess(command({"claude"}),
                   hookEnvironment("unix:path=" + socket.string(), *root_ / "empty-runtime"),
                   &input, runLimit);
    EXPECT_EQ(silent.accepted(), 1);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_LT(run.elapsed, hangGuard);
    // Records the run time in milliseconds as a property of the test report.
    RecordProperty("elapsed_ms", static_cast<int>(run.elapsed.count()));
}

}  // namespace
}  // namespace lumelo::hook::testing
