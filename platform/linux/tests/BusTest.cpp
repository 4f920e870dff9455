/*
 * Runs the D-Bus parts of the platform layer against a private bus daemon: notifications posted
 * and observed between two connections, screen-saver sleep and wake signals, the settings portal's
 * reduced-motion and color-scheme values, and a second launch handing its activation token to the
 * running instance. FakeRunningApp and StandInPortal export their slots on their own connections
 * under the names the code calls, and each test connects separately named clients to the same
 * bus_. Tests wait with testing::waitFor until handlers have recorded what they expect, then
 * compare.
 */
#include <gtest/gtest.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMutex>
#include <QThread>
#include <QVariantMap>

#include "TestSupport.h"
#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/BusInstance.h"
#include "lumelo/platform/BusNotificationCenter.h"
#include "lumelo/platform/BusScreenSleepSource.h"
#include "lumelo/platform/PortalMotionPreference.h"

namespace lumelo {
namespace {

// The running application as a second launch sees it: it records the
// platform data each call brings, answering from a thread of its own (the
// caller waits on the main thread).
class FakeRunningApp : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

  public:
    // Returns a copy taken under the mutex, since the slots record from the app's own thread.
    QList<QVariantMap> received() const {
        QMutexLocker lock(&mutex_);
        return received_;
    }

  public slots:
    // Each of the three slots records its platform data, so the three forwarding calls per token
    // give three entries.
    void Activate(const QVariantMap& platformData) { record(platformData); }
    void Open(const QStringList&, const QVariantMap& platformData) { record(platformData); }
    void ActivateAction(const QString&, const QVariantList&, const QVariantMap& platformData) {
        record(platformData);
    }

  private:
    void record(const QVariantMap& platformData) {
        QMutexLocker lock(&mutex_);
        received_ << platformData;
    }
    // mutable so the const received() can lock it.
    mutable QMutex mutex_;
    QList<QVariantMap> received_;
};

// The desktop's settings portal, with the settings it is given. Without
// ReadOne it answers like a portal before version 2.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

  public:
    QVariantMap settings;  // "namespace key" -> value
    // When false, ReadOne fails with UnknownMethod, so readers must fall back to Read.
    bool knowsReadOne = true;

  public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) {
        if (!knowsReadOne) {
            // After sendErrorReply the bus sends this error, and the returned value is ignored.
            sendErrorReply(QDBusError::UnknownMethod, "No such method");
            return {};
        }
        return lookUp(nameSpace, key);
    }
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        // The old method wraps the value in one more variant.
        const QDBusVariant value = lookUp(nameSpace, key);
        return QDBusVariant(QVariant::fromValue(value));
    }

  private:
    // A missing key gets the portal's NotFound error, which the readers below report as no
    // preference.
    QDBusVariant lookUp(const QString& nameSpace, const QString& key) {
        const auto found = settings.find(nameSpace + " " + key);
        if (found == settings.end()) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        return QDBusVariant(*found);
    }
};

class BusTest : public ::testing::Test {
  protected:
    // An ASSERT in SetUp ends the test before its body runs.
    void SetUp() override { ASSERT_TRUE(bus_.isRunning()) << "dbus-daemon did not start"; }

    testing::PrivateBus bus_;
};

TEST_F(BusTest, NotificationsMatchNamesExactlyAndKeepValueTypes) {
    BusNotificationCenter sender(bus_.connect("sender"));
    BusNotificationCenter receiver(bus_.connect("receiver"), bus_.address().toStdString());
    std::vector<NotificationInfo> heard;
    // Listening from here on: the match rule is in place when this returns.
    receiver.addObserver("com.quarnfield.lumelo.agent",
                         [&](const NotificationInfo& info) { heard.push_back(info); });

    // A trailing dot and a capital letter make other names, so neither post is heard.
    sender.post("com.quarnfield.lumelo.agent.", {{"source", std::string("x")}});
    sender.post("com.quarnfield.lumelo.Agent", {{"source", std::string("x")}});
    // A Posted signal of the wrong shape is dropped.
    auto wrong = QDBusMessage::createSignal(bus::notificationsPath, bus::notificationsInterface,
                                            bus::postedMember);
    // The name, then a string where a dictionary belongs.
    wrong << QString("com.quarnfield.lumelo.agent") << QString("not a dictionary");
    bus_.connect("sender").send(wrong);
    // Only this post and the one from /elsewhere should be heard: two in all.
    sender.post("com.quarnfield.lumelo.agent",
                {{"source", std::string("claude")}, {"count", std::int64_t(3)}, {"on", true}});
    // Other senders' types: smaller whole numbers, doubles, and nested
    // values, which arrive present but untyped.
    auto others =
        QDBusMessage::createSignal("/elsewhere", bus::notificationsInterface, bus::postedMember);
    others << QString("com.quarnfield.lumelo.agent")
           << QVariantMap{{"byte", QVariant::fromValue(uchar(7))},
                          {"small", QVariant::fromValue(short(-2))},
                          {"unsigned", QVariant::fromValue(4000000000u)},
                          {"level", 0.25},
                          {"state", QVariant::fromValue(QStringList{"working"})},
                          {"nested", QVariant::fromValue(QVariantMap{{"a", 1}})}};
    bus_.connect("sender").send(others);
    ASSERT_TRUE(sender.flush());

    ASSERT_TRUE(testing::waitFor([&] { return heard.size() >= 2; }));
    // After two arrive, one more flush and event-loop turn would let any wrongly accepted signal
    // show up as a third.
    ASSERT_TRUE(receiver.flush());
    QCoreApplication::processEvents();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(*notificationText(heard[0], "source"), "claude");
    EXPECT_EQ(std::get<std::int64_t>(heard[0].at("count")), 3);
    // notificationText gives text only; an integer value yields null.
    EXPECT_EQ(notificationText(heard[0], "count"), nullptr);
    EXPECT_TRUE(std::get<bool>(heard[0].at("on")));

    const auto& other = heard[1];
    // Byte, short and 32-bit unsigned values all widen to int64, 4000000000 included, which a
    // 32-bit signed int cannot hold.
    EXPECT_EQ(std::get<std::int64_t>(other.at("byte")), 7);
    EXPECT_EQ(std::get<std::int64_t>(other.at("small")), -2);
    EXPECT_EQ(std::get<std::int64_t>(other.at("unsigned")), 4000000000);
    EXPECT_EQ(std::get<double>(other.at("level")), 0.25);
    for (const char* untyped : {"state", "nested"}) {
        SCOPED_TRACE(untyped);
        ASSERT_EQ(other.count(untyped), 1u);
        // A string list and a nested map arrive as monostate: the key is present with no value
        // type.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(other.at(untyped)));
    }
}

TEST_F(BusTest, AFloodOfNotificationsIsHeardInOrderAndStoppingDropsTheRest) {
    BusNotificationCenter sender(bus_.connect("sender"));
    BusNotificationCenter receiver(bus_.connect("receiver"), bus_.address().toStdString());
    std::vector<std::int64_t> heard;
    receiver.addObserver("com.quarnfield.lumelo.count", [&](const NotificationInfo& info) {
        heard.push_back(std::get<std::int64_t>(info.at("n")));
        if (heard.size() == 3000) {
            // Stops while deliveries of the remaining 3000 are still pending.
            receiver.stopListening();  // from inside a delivery, as a quit may come
        }
    });
    // More than the listener handles in one turn of the event loop.
    for (std::int64_t n = 0; n < 6000; ++n) {
        sender.post("com.quarnfield.lumelo.count", {{"n", n}});
    }
    ASSERT_TRUE(sender.flush(5000));
    ASSERT_TRUE(testing::waitFor([&] { return heard.size() >= 3000; }));
    ASSERT_TRUE(receiver.flush());
    QCoreApplication::processEvents();
    // Exactly 3000: nothing delivered after the stop reaches the callback.
    ASSERT_EQ(heard.size(), 3000u);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        // Each value equals its index, so none were lost, repeated or reordered.
        ASSERT_EQ(heard[i], std::int64_t(i));
    }
}

TEST_F(BusTest, ScreenSaverReportsEachTransitionOnce) {
    auto connection = bus_.connect("app");
    BusScreenSleepSource source(connection, QDBusConnection(QString()));
    std::vector<std::string> events;
    source.setHandlers([&] { events.push_back("sleep"); }, [&] { events.push_back("wake"); });
    ASSERT_TRUE(BusNotificationCenter(connection).flush());

    auto screenSaver = bus_.connect("screensaver");
    // Repeats collapse: true, true, false, false, true gives sleep, wake, sleep.
    for (bool active : {true, true, false, false, true}) {
        auto signal = QDBusMessage::createSignal("/org/freedesktop/ScreenSaver",
                                                 "org.freedesktop.ScreenSaver", "ActiveChanged");
        signal << active;
        screenSaver.send(signal);
    }
    ASSERT_TRUE(testing::waitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"sleep", "wake", "sleep"}));
}

TEST_F(BusTest, ReducedMotionComesFromTheSettingsPortalAndFollowsIt) {
    auto sendChange = [this](const QString& nameSpace, const QString& key, QVariant value) {
        auto signal = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        bus_.connect("portal").send(signal);
    };
    auto hear = [](PortalMotionPreference& preference) {
        // The handler holds the vector through a shared_ptr, so it stays valid after hear returns.
        auto heard = std::make_shared<std::vector<bool>>();
        preference.setHandler([heard](bool reduced) { heard->push_back(reduced); });
        return heard;
    };

    {
        SCOPED_TRACE("no portal: no preference");
        // With no portal on the bus, the first report is false.
        PortalMotionPreference preference(bus_.connect("app-a"));
        auto heard = hear(preference);
        ASSERT_TRUE(testing::waitFor([&] { return !heard->empty(); }));
        EXPECT_EQ(*heard, std::vector<bool>{false});
    }

    StandInPortal portal;
    auto portalBus = bus_.connect("portal");
    ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
    {
        SCOPED_TRACE("a portal without the setting: no preference");
        // Only color-scheme is set, so reduced-motion gets NotFound, reported as false.
        portal.settings = {{"org.freedesktop.appearance color-scheme", 1u}};
        PortalMotionPreference preference(bus_.connect("app-b"));
        auto heard = hear(preference);
        ASSERT_TRUE(testing::waitFor([&] { return !heard->empty(); }));
        EXPECT_EQ(*heard, std::vector<bool>{false});
    }
    {
        SCOPED_TRACE("reduced at start, then followed");
        // A value of 1 reads as reduced.
        portal.settings = {{"org.freedesktop.appearance reduced-motion", 1u}};
        PortalMotionPreference preference(bus_.connect("app-c"));
        auto heard = hear(preference);
        ASSERT_TRUE(testing::waitFor([&] { return !heard->empty(); }));
        EXPECT_EQ(*heard, std::vector<bool>{true});
        // Other settings and other namespaces are not this one.
        sendChange("org.freedesktop.appearance", "color-scheme", 0u);
        sendChange("org.gnome.desktop.interface", "reduced-motion", 0u);
        sendChange("org.freedesktop.appearance", "reduced-motion", 0u);
        // Only the third change is this setting; its 0 gives the second report, false.
        ASSERT_TRUE(testing::waitFor([&] { return heard->size() == 2; }));
        sendChange("org.freedesktop.appearance", "reduced-motion", QString("yes"));
        sendChange("org.freedesktop.appearance", "reduced-motion", 1u);
        ASSERT_TRUE(testing::waitFor([&] { return heard->size() == 3; }));
        EXPECT_EQ(*heard, (std::vector<bool>{true, false, true}));
        EXPECT_TRUE(preference.reduced());
    }
    {
        SCOPED_TRACE("an older portal answers Read");
        // The value is still 1 from the block before, now reached through Read's doubly wrapped
        // reply.
        portal.knowsReadOne = false;
        PortalMotionPreference preference(bus_.connect("app-d"));
        auto heard = hear(preference);
        ASSERT_TRUE(testing::waitFor([&] { return !heard->empty(); }));
        EXPECT_EQ(*heard, std::vector<bool>{true});
    }
    portalBus.unregisterObject("/org/freedesktop/portal/desktop");
}

// The same reader as reduced-motion's (followed live there): here, what
// each value of color-scheme means.
TEST_F(BusTest, TheColorSchemeComesFromTheSettingsPortal) {
    StandInPortal portal;
    auto portalBus = bus_.connect("portal");
    ASSERT_TRUE(portalBus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService("org.freedesktop.portal.Desktop"));
    // Only 1 and 2 have a meaning; 0, a string and a missing setting all give noPreference.
    const std::pair<QVariant, ColorSchemeWish> cases[] = {
        {1u, ColorSchemeWish::dark},
        {2u, ColorSchemeWish::light},
        {0u, ColorSchemeWish::noPreference},
        {QString("dark"), ColorSchemeWish::noPreference},  // not a number
        {QVariant(), ColorSchemeWish::noPreference},       // no such setting
    };
    int app = 0;
    for (const auto& [value, wish] : cases) {
        SCOPED_TRACE(value.toString().toStdString());
        portal.settings.clear();
        // An invalid QVariant leaves the setting out, so the reader gets NotFound.
        if (value.isValid()) {
            portal.settings = {{"org.freedesktop.appearance color-scheme", value}};
        }
        PortalColorScheme scheme(bus_.connect(QString("scheme-%1").arg(app++)));
        std::vector<ColorSchemeWish> heard;
        // The handler reports once, with the value read at start.
        scheme.setHandler([&](ColorSchemeWish w) { heard.push_back(w); });
        ASSERT_TRUE(testing::waitFor([&] { return !heard.empty(); }));
        EXPECT_EQ(heard, std::vector<ColorSchemeWish>{wish});
    }
    portalBus.unregisterObject("/org/freedesktop/portal/desktop");
}

TEST_F(BusTest, ASecondLaunchHandsItsActivationTokenToTheRunningApp) {
    QThread appThread;
    appThread.start();
    FakeRunningApp app;
    // Its slots now run on appThread and answer while the forwarding calls block the main thread.
    app.moveToThread(&appThread);
    auto appConnection = bus_.connect("running");
    ASSERT_TRUE(
        appConnection.registerObject(bus::objectPath, &app, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(appConnection.registerService(bus::serviceName));

    auto launch = bus_.connect("launch");
    // The empty token comes first, so the first three calls carry none and the last three carry
    // the launcher's token.
    for (const char* token : {"", "token-of-the-launcher"}) {
        SCOPED_TRACE(token);
        qputenv("XDG_ACTIVATION_TOKEN", token);
        EXPECT_TRUE(forwardToRunningApp(launch, {}));
        EXPECT_TRUE(forwardToRunningApp(launch, {"lumelo://open"}));
        EXPECT_TRUE(activateActionOfRunningApp(launch, "feedback"));
    }
    qunsetenv("XDG_ACTIVATION_TOKEN");
    const auto received = app.received();
    ASSERT_EQ(received.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(received[i].value(bus::activationTokenKey).toString(),
                  i < 3 ? QString() : QString("token-of-the-launcher"));
        // An empty token is left out of the platform data altogether, not sent as an empty string.
        EXPECT_EQ(received[i].contains(bus::activationTokenKey), i >= 3);
    }
    appConnection.unregisterObject(bus::objectPath);
    // The thread must finish before appThread is destroyed at the end of the test, since
    // destroying a running QThread aborts.
    appThread.quit();
    appThread.wait();
}

}  // namespace
}  // namespace lumelo

#include "BusTest.moc"
