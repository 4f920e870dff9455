// Agents that wait for the user, seen from outside the windows: the tray
// icon as a tray host reads it over the bus, and the desktop notifications a
// stand-in notification server receives.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>

#include "../shots/StillScene.h"
#include "FakeNotifications.h"
#include "FakeTrayHost.h"
#include "TestSupport.h"
#include "ui/adapters/DesktopNotifications.h"
#include "ui/windows/AgentAttention.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {
namespace {

class WaitingAgents final : public AgentsFeed {
  public:
    std::vector<AgentToolState> tools() const override { return {}; }
    void setConnected(const QString&, bool) override {}
    void refresh() override {}
    std::vector<AgentWait> waits() const override { return waits_; }

    void wait(std::vector<AgentWait> waits) {
        waits_ = std::move(waits);
        emit changed();
    }

  private:
    std::vector<AgentWait> waits_;
};

// The title of the item's ToolTip property, (s a(iiay) s s), as a tray reads it.
QString trayToolTip(QDBusConnection& caller, const QString& item) {
    auto get = QDBusMessage::createMethodCall(item, "/StatusNotifierItem",
                                              "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("ToolTip");
    // The item answers from this very thread: never block on it.
    QDBusPendingCall pending = caller.asyncCall(get);
    if (!testing::waitFor([&] { return pending.isFinished(); }, 10000) || pending.isError()) {
        return "(no answer)";
    }
    const auto value = pending.reply().arguments().at(0).value<QDBusVariant>().variant();
    const auto argument = value.value<QDBusArgument>();
    QString icon, title, text;
    argument.beginStructure();
    argument >> icon;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return title;
}

TEST(AgentAttention, TheTrayNamesWhoWaitsAndANotificationReplacesTheLastOne) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    testing::FakeTrayHost host(bus, "attention-host");
    ASSERT_TRUE(host.isRunning());
    testing::FakeNotifications server(bus, "notifier");
    ASSERT_TRUE(server.isRunning());

    shots::StillScene scene(0.5);
    WaitingAgents agents;
    DesktopNotifications notifications(bus.connect("app-notifications"));
    AppWindows windows(*scene.bridge, *scene.finish, agents, scene.store,
                       {.notify = [&](const QString& summary, const QString& body) {
                           notifications.show(summary, body);
                       }});
    windows.launch(AppWindows::Launch::plain);
    ASSERT_NE(windows.tray(), nullptr);
    ASSERT_TRUE(testing::waitFor([&] { return !host.items().isEmpty(); }, 10000));
    QDBusConnection caller = bus.connect("attention-caller");
    const QString item = host.items().first();
    TrayIcon& tray = *windows.tray();

    // Notifications are off until the user turns them on.
    agents.wait({{"Claude Code", "~/src/app", 1}});
    EXPECT_EQ(tray.iconName(), "attention");
    EXPECT_TRUE(testing::waitFor(
        [&] { return trayToolTip(caller, item) == "Claude Code needs you — ~/src/app"; }, 10000));
    testing::waitFor([] { return false; }, 300);
    EXPECT_TRUE(server.shown().empty());

    AgentAttention::setNotifies(scene.store, true);
    agents.wait({{"Claude Code", "~/src/app", 1}, {"Codex", "", 2}});
    ASSERT_TRUE(testing::waitFor([&] { return server.shown().size() == 1; }, 10000));
    EXPECT_EQ(server.shown()[0].summary, "Codex needs you");
    EXPECT_EQ(server.shown()[0].body, "");
    EXPECT_EQ(server.shown()[0].replacesId, 0u);
    EXPECT_EQ(tray.toolTip(), "Claude Code needs you — ~/src/app\nCodex needs you");

    // A refresh that changes nothing tells nothing; a session that begins to
    // wait again takes the place of the last notification.
    agents.wait({{"Claude Code", "~/src/app", 1}, {"Codex", "", 2}});
    agents.wait({{"Codex", "", 2}, {"Claude Code", "~/src/app", 3}});
    ASSERT_TRUE(testing::waitFor([&] { return server.shown().size() == 2; }, 10000));
    EXPECT_EQ(server.shown()[1].summary, "Claude Code needs you");
    EXPECT_EQ(server.shown()[1].body, "~/src/app");
    EXPECT_EQ(server.shown()[1].replacesId, server.shown()[0].id);

    agents.wait({});
    EXPECT_EQ(tray.iconName(), "mark");
    EXPECT_TRUE(testing::waitFor([&] { return trayToolTip(caller, item) == "Lumelo"; }, 10000));
    EXPECT_EQ(server.shown().size(), 2u);
}

}  // namespace
}  // namespace lumelo
