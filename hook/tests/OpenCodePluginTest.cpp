// The OpenCode plug-in as Node runs it, with a stand-in hook tool that notes
// each run: posts come one at a time, in order, only on a change, and every
// session is reported ended once the process that loaded the plug-in exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "ProcessRun.h"
#include "lumelo/agents/AgentHookConfig.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string findNode() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && ::access((fs::path(folder) / "node").c_str(), X_OK) == 0) {
            return (fs::path(folder) / "node").string();
        }
    }
    return {};
}

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the stand-in noted, per session, in order.
std::map<std::string, std::vector<std::string>> postsBySession(const std::string& log) {
    std::map<std::string, std::vector<std::string>> posts;
    std::stringstream lines(log);
    for (std::string source, state, session; lines >> source >> state >> session;) {
        posts[session].push_back(state);
    }
    return posts;
}

// Events as OpenCode 1.19 delivers them, quicker than the hook tool runs.
const char* driver = R"js(
import { readFileSync } from "node:fs";
const [plugin, log] = process.argv.slice(2);
const mod = await import(plugin);
if (mod.Lumelo !== mod.default.server || mod.default.id !== "lumelo") process.exit(3);
const hooks = await mod.default.server({});
const event = (type, properties) => hooks.event({ event: { type, properties } });
await hooks["chat.message"]({ sessionID: "s1" });
await event("session.status", { sessionID: "s1", status: { type: "busy" } });
await event("session.status", { sessionID: "s1", status: { type: "idle" } });
await event("session.idle", { sessionID: "s1" });
await event("session.status", { sessionID: "s1", status: { type: "busy" } });
await event("session.status", { sessionID: "s1", status: { type: "idle" } });
await event("permission.replied", { sessionID: "s2", reply: "once" });
await event("session.error", { sessionID: "s2", error: { name: "APIError" } });
await event("message.updated", { sessionID: "s3" });
// Exit once the last states are through.
const done = () => {
  const text = (() => { try { return readFileSync(log, "utf8"); } catch { return ""; } })();
  return text.includes("waiting s1") && text.includes("waiting s2");
};
while (!done()) await new Promise((r) => setTimeout(r, 20));
)js";

TEST(OpenCodePlugin, PostsChangesInOrderAndEndsItsSessionsAtExit) {
    const std::string node = findNode();
    if (node.empty()) {
        GTEST_SKIP() << "node is not installed";
    }
    std::string pattern = (fs::temp_directory_path() / "lumelo-plugin-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    const fs::path log = dir / "posts.log";
    const fs::path hook = dir / "lumelo-hook";
    // Slow enough that later events arrive while a post is still running.
    write(hook, "#!/bin/sh\nsleep 0.05\necho \"$*\" >> '" + log.string() + "'\n");
    fs::permissions(hook, fs::perms::owner_all);
    write(dir / "lumelo.mjs", AgentHookConfig::openCodePlugin(hook.string()));
    write(dir / "driver.mjs", driver);

    const auto run = hook::testing::runProcess(
        {node, (dir / "driver.mjs").string(), (dir / "lumelo.mjs").string(), log.string()},
        {"PATH=/usr/bin:/bin"}, nullptr, 60s);
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0) << run.err;

    // The helper reports after the plug-in's process has gone.
    for (int wait = 0; wait < 600 && postsBySession(read(log))["s2"].size() < 3; ++wait) {
        std::this_thread::sleep_for(50ms);
    }
    const auto posts = postsBySession(read(log));
    EXPECT_EQ(posts.at("s1"), (std::vector<std::string>{"working", "waiting", "ended"}));
    EXPECT_EQ(posts.at("s2"), (std::vector<std::string>{"working", "waiting", "ended"}));
    EXPECT_FALSE(posts.contains("s3"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace lumelo
