// lumelo-hook and its relay as real processes writing to the application's
// real agents socket: where a report goes when no Lumelo is on the session
// bus, and that the relay is one file that needs no shared library.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ProcessRun.h"
#include "TestSupport.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/AgentsSocketServer.h"

namespace lumelo::hook::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumelo::testing::waitFor;

constexpr auto runLimit = 10s;
constexpr auto hangGuard = 3s;

class HookSocket : public ::testing::Test {
  protected:
    HookSocket() {
        fs::create_directories(home() / ".lumelo");
        fs::create_directories(runtime());
    }
    ~HookSocket() override { fs::remove_all(root_); }

    fs::path home() const { return root_ / "home"; }
    fs::path runtime() const { return root_ / "runtime"; }
    // Where a forward from another machine's Lumelo would be.
    fs::path forwarded() const { return home() / ".lumelo" / "agents.sock"; }

    std::vector<std::string> environment(std::vector<std::string> extra = {}) const {
        std::vector<std::string> env = {"HOME=" + home().string(),
                                        "XDG_RUNTIME_DIR=" + runtime().string(),
                                        "PATH=/usr/bin:/bin"};
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    void expectQuietRun(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                        const std::string* input) {
        const auto run = runProcess(argv, env, input, runLimit);
        EXPECT_TRUE(run.exited);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_LT(run.elapsed, hangGuard);
    }

    std::unique_ptr<AgentsSocketServer> listenAt(const fs::path& path) {
        auto server = std::make_unique<AgentsSocketServer>(
            path, "not-this-host",
            [this](const NotificationInfo& info) { received_.push_back(info); });
        EXPECT_TRUE(server->isListening()) << server->problem();
        return server;
    }

    const NotificationInfo& onlyReport() {
        EXPECT_TRUE(waitFor([&] { return !received_.empty(); }));
        EXPECT_EQ(received_.size(), 1u);
        static const NotificationInfo none;
        return received_.empty() ? none : received_.front();
    }

    fs::path root_ =
        fs::temp_directory_path() / ("lumelo-hook-socket-" + std::to_string(::getpid()));
    std::vector<NotificationInfo> received_;
};

NotificationInfo expected(const char* source, const char* state, const char* session) {
    return {{"source", std::string(source)},
            {"state", std::string(state)},
            {"session", std::string(session)},
            {"host", thisHostName()}};
}

TEST_F(HookSocket, BothProgramsWriteTheReportToTheNamedSocket) {
    const auto server = listenAt(root_ / "app" / "agents.sock");
    const std::string input =
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","transcript_path":"/t"})";
    for (const char* program : {LUMELO_HOOK_PATH, LUMELO_HOOK_RELAY_PATH}) {
        SCOPED_TRACE(program);
        received_.clear();
        expectQuietRun({program, "claude"},
                       environment({"LUMELO_AGENTS_SOCKET=" + server->path().string()}), &input);
        EXPECT_EQ(onlyReport(), expected("claude", "waiting", "s1"));
    }
}

// On a server reached over SSH there is no Lumelo on any bus: the report
// goes to the forward in the home folder.
TEST_F(HookSocket, WithoutALumeloOnTheBusTheForwardedSocketIsUsed) {
    const auto server = listenAt(forwarded());
    lumelo::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const std::vector<std::pair<const char*, std::vector<std::string>>> sessions = {
        {"no session bus", {}},
        {"a bus without Lumelo", {"DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString()}},
    };
    for (const auto& [what, extra] : sessions) {
        SCOPED_TRACE(what);
        received_.clear();
        for (const char* program : {LUMELO_HOOK_PATH, LUMELO_HOOK_RELAY_PATH}) {
            expectQuietRun({program, "opencode", "ended", "s2"}, environment(extra), nullptr);
        }
        ASSERT_TRUE(waitFor([&] { return received_.size() == 2; }));
        EXPECT_EQ(received_[0], expected("opencode", "ended", "s2"));
        EXPECT_EQ(received_[1], received_[0]);
    }
}

TEST_F(HookSocket, ALumeloOnTheBusIsPreferredToTheForward) {
    const auto server = listenAt(forwarded());
    lumelo::testing::PrivateBus bus;
    auto app = bus.connect(QStringLiteral("app"));
    ASSERT_TRUE(app.interface()->registerService(bus::serviceName).isValid());
    lumelo::testing::SignalRecorder posted(app, bus::notificationsInterface, bus::postedMember);
    expectQuietRun({LUMELO_HOOK_PATH, "opencode", "waiting", "s3"},
                   environment({"DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString()}),
                   nullptr);
    ASSERT_TRUE(waitFor([&] { return posted.messages.size() == 1; }));
    EXPECT_TRUE(received_.empty());
}

TEST_F(HookSocket, NobodyListeningIsQuiet) {
    // A forward whose far end is gone, or a socket named that is not there.
    fs::create_directories(root_ / "app");
    for (const char* program : {LUMELO_HOOK_PATH, LUMELO_HOOK_RELAY_PATH}) {
        SCOPED_TRACE(program);
        expectQuietRun({program, "opencode", "waiting"},
                       environment({"LUMELO_AGENTS_SOCKET=" + (root_ / "app" / "none").string()}),
                       nullptr);
        expectQuietRun({program, "opencode", "waiting"}, environment(), nullptr);
    }
}

// The relay is copied to machines that have none of our libraries and may
// have an older C library: it must need no shared library at all.
TEST(HookRelay, NeedsNoSharedLibrary) {
#ifdef LUMELO_RELAY_SANITIZED
    GTEST_SKIP() << "a sanitizer build links the relay dynamically";
#else
    const auto run = runProcess({"/usr/bin/readelf", "-l", "-d", LUMELO_HOOK_RELAY_PATH},
                                {"PATH=/usr/bin:/bin", "LC_ALL=C"}, nullptr, runLimit);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("(NEEDED)"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("program interpreter"), std::string::npos) << run.out;
#endif
}

}  // namespace
}  // namespace lumelo::hook::testing
