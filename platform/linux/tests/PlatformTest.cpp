/*
 * Checks where the defaults file goes for different values of HOME and XDG_CONFIG_HOME, and that
 * QtScheduler runs its callbacks later, in the order they were scheduled, without the cancelled
 * ones. The first test changes the process environment and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>

#include "TestSupport.h"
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
    // An empty XDG_CONFIG_HOME is treated like an unset one and falls back to `$HOME/.config`.
    const Row rows[] = {
        {"/x/config", "/h", "/x/config/com.quarnfield.lumelo/defaults.json"},
        {nullptr, "/h", "/h/.config/com.quarnfield.lumelo/defaults.json"},
        {"", "/h", "/h/.config/com.quarnfield.lumelo/defaults.json"},
    };
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // `qgetenv` returns empty both for an unset variable and for an empty one, so whether it was
    // set is saved separately.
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

TEST(QtScheduler, RunsLaterInOrderAndHonoursCancel) {
    QtScheduler scheduler;
    std::vector<int> ran;
    scheduler.schedule(0, [&] { ran.push_back(1); });
    auto cancelled = scheduler.schedule(0, [&] { ran.push_back(2); });
    // A negative delay runs like a zero one, still in the order it was scheduled.
    scheduler.schedule(-1, [&] { ran.push_back(3); });
    // A small positive delay runs after the zero-delay callbacks.
    scheduler.schedule(0.002, [&] { ran.push_back(4); });
    scheduler.cancel(cancelled);
    EXPECT_TRUE(ran.empty());  // never synchronous
    // Three callbacks are expected because the second one was cancelled.
    ASSERT_TRUE(testing::waitFor([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    scheduler.cancel(cancelled);  // already cancelled: nothing happens
}

}  // namespace
}  // namespace lumelo
