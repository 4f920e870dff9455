// agentProcessGone against real processes: one that runs, one that ended
// (a zombie, then reaped), and texts it must not act on.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lumelo/platform/AgentProcessCheck.h"

namespace lumelo {
namespace {

std::string startTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int n = 3; n <= 22; ++n) {
        fields >> field;
    }
    return field;
}

std::string pidNamespace() {
    struct stat info {};
    return ::stat("/proc/self/ns/pid", &info) == 0 ? std::to_string(info.st_ino) : "";
}

TEST(AgentProcessCheck, TellsAGoneAgentOnlyWhenSure) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string start = startTicks(child);
    const std::string ns = pidNamespace();
    const std::string agent = std::to_string(child) + " " + start + " " + ns;
    EXPECT_FALSE(agentProcessGone(agent));
    // Another process under the same pid: another start time.
    EXPECT_TRUE(agentProcessGone(std::to_string(child) + " " + start + "1 " + ns));
    const std::vector<std::string> unsure{
        std::to_string(child) + " " + start + " " + ns + "1",  // another pid namespace
        "",
        "12",
        "x y z",
        std::to_string(child) + " " + start,
        "1 1 " + ns,
        "-5 1 " + ns,
        agent + " 4",
    };
    for (const auto& text : unsure) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(agentProcessGone(text));
    }

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(agentProcessGone(agent));  // a zombie
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_TRUE(agentProcessGone(agent));  // gone altogether
}

}  // namespace
}  // namespace lumelo
