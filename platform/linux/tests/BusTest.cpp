#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QVariantMap>

#include "TestSupport.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/BusScreenSleepSource.h"

namespace lumelo {
namespace {

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(bus_.isRunning()) << "dbus-daemon did not start"; }

    testing::PrivateBus bus_;
};

TEST_F(BusTest, NotificationsMatchNamesExactlyAndKeepValueTypes) {
    BusNotificationCenter sender(bus_.connect("sender"));
    BusNotificationCenter receiver(bus_.connect("receiver"));
    std::vector<NotificationInfo> heard;
    receiver.addObserver("com.quarnfield.lumelo.agent",
                         [&](const NotificationInfo& info) { heard.push_back(info); });
    ASSERT_TRUE(receiver.flush());  // the match rule is in place

    sender.post("com.quarnfield.lumelo.agent.", {{"source", std::string("x")}});
    sender.post("com.quarnfield.lumelo.Agent", {{"source", std::string("x")}});
    // A Posted signal of the wrong shape is dropped.
    auto wrong = QDBusMessage::createSignal(bus::notificationsPath, bus::notificationsInterface,
                                            bus::postedMember);
    wrong << QString("com.quarnfield.lumelo.agent") << QString("not a dictionary");
    bus_.connect("sender").send(wrong);
    sender.post("com.quarnfield.lumelo.agent",
                {{"source", std::string("claude")}, {"count", std::int64_t(3)}, {"on", true}});
    ASSERT_TRUE(sender.flush());

    ASSERT_TRUE(testing::waitFor([&] { return !heard.empty(); }));
    ASSERT_TRUE(receiver.flush());
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(*notificationText(heard[0], "source"), "claude");
    EXPECT_EQ(std::get<std::int64_t>(heard[0].at("count")), 3);
    EXPECT_EQ(notificationText(heard[0], "count"), nullptr);
    EXPECT_TRUE(std::get<bool>(heard[0].at("on")));
}

TEST_F(BusTest, NestedValuesArriveAsPresentButUntyped) {
    auto map = QVariantMap{{"state", QVariant::fromValue(QStringList{"working"})}};
    auto info = BusNotificationCenter::fromVariantMap(map);
    ASSERT_EQ(info.count("state"), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(info.at("state")));
}

TEST_F(BusTest, ScreenSaverReportsEachTransitionOnce) {
    auto connection = bus_.connect("app");
    BusScreenSleepSource source(connection, QDBusConnection(QString()));
    std::vector<std::string> events;
    source.setHandlers([&] { events.push_back("sleep"); }, [&] { events.push_back("wake"); });
    ASSERT_TRUE(BusNotificationCenter(connection).flush());

    auto screenSaver = bus_.connect("screensaver");
    for (bool active : {true, true, false, false, true}) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver", "ActiveChanged");
        signal << active;
        screenSaver.send(signal);
    }
    ASSERT_TRUE(testing::waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"sleep", "wake", "sleep"}));
}

}  // namespace
}  // namespace lumelo
