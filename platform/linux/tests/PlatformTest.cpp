#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "TestSupport.h"
#include "lumelo/platform/CommandSender.h"
#include "lumelo/platform/QtScheduler.h"
#include "lumelo/platform/SettingsLocation.h"

namespace lumelo {
namespace {

TEST(SettingsLocation, FollowsXdgConfigHomeElseHome) {
    struct Row {
        const char* xdgConfigHome;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Row rows[] = {
        {"/x/config", "/h", "/x/config/com.quarnfield.lumelo/defaults.json"},
        {nullptr, "/h", "/h/.config/com.quarnfield.lumelo/defaults.json"},
        {"", "/h", "/h/.config/com.quarnfield.lumelo/defaults.json"},
    };
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        qputenv("HOME", row.home);
        if (row.xdgConfigHome) {
            qputenv("XDG_CONFIG_HOME", row.xdgConfigHome);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(defaultsFilePath().string(), row.expected);
    }
    qputenv("HOME", savedHome);
    if (hadConfig) {
        qputenv("XDG_CONFIG_HOME", savedConfig);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

TEST(CommandSender, PicksTheTransportByTheRules) {
    struct Opened {
        std::string url;
        bool activate;
    };
    struct Row {
        const char* label;
        bool inProcess;
        bool running;
        GlowCommand command;
        std::vector<std::string> expectedPosts;
        std::vector<std::string> expectedUrls;  // "+" prefix: activating
        bool expectHandled;
    };
    const Row rows[] = {
        {"handler wins", true, true, GlowCommand::setOn(false), {}, {}, true},
        {"handler even for open", true, false, GlowCommand::open(), {}, {}, true},
        {"open always by URL", false, true, GlowCommand::open(), {}, {"+lumelo://open"}, false},
        {"running: notification",
         false,
         true,
         GlowCommand::brightness(40),
         {"com.quarnfield.lumelo.command.brightness.40"},
         {},
         false},
        {"running, but not an observed name: URL",
         false,
         true,
         GlowCommand::brightness(37),
         {},
         {"lumelo://brightness.37"},
         false},
        {"not running: background URL",
         false,
         false,
         GlowCommand::effect(GlowEffect::candle),
         {},
         {"lumelo://effect.candle"},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        LocalNotificationCenter center;
        std::vector<std::string> urls;
        bool handled = false;
        CommandSender sender({&center, [&] { return row.running; },
                              [&](const std::string& url, bool activate) {
                                  urls.push_back((activate ? "+" : "") + url);
                              }});
        if (row.inProcess) {
            sender.setHandler([&](const GlowCommand& command) {
                handled = true;
                EXPECT_EQ(command, row.command);
            });
        }
        sender.send(row.command);
        std::vector<std::string> posts;
        for (const auto& post : center.posts()) {
            posts.push_back(post.name);
        }
        EXPECT_EQ(posts, row.expectedPosts);
        EXPECT_EQ(urls, row.expectedUrls);
        EXPECT_EQ(handled, row.expectHandled);
    }
}

TEST(QtScheduler, RunsLaterInOrderAndHonoursCancel) {
    QtScheduler scheduler;
    std::vector<int> ran;
    scheduler.schedule(0, [&] { ran.push_back(1); });
    auto cancelled = scheduler.schedule(0, [&] { ran.push_back(2); });
    scheduler.schedule(-1, [&] { ran.push_back(3); });
    scheduler.schedule(0.002, [&] { ran.push_back(4); });
    scheduler.cancel(cancelled);
    EXPECT_TRUE(ran.empty());  // never synchronous
    ASSERT_TRUE(testing::waitFor([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    scheduler.cancel(cancelled);  // already cancelled: nothing happens
}

}  // namespace
}  // namespace lumelo
