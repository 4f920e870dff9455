// The tray icon against a real tray protocol: an X server of its own, a
// private session bus and a stand-in tray host that registers the icon; a
// click sent over the bus opens the panel.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QThread>

#include "../shots/StillScene.h"
#include "TestSupport.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {
namespace {

// The one thing a desktop's tray host offers: the watcher that icons register with.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

  public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const {
        QMutexLocker lock(&mutex_);
        return items_;
    }

  public slots:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        QMutexLocker lock(&mutex_);
        // An item registers by its bus name, or by its object path on the sender.
        items_ << (service.startsWith('/') ? message.service() : service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

  private:
    mutable QMutex mutex_;
    QStringList items_;
};

TEST(TrayHost, IconRegistersAndAClickOpensThePanel) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    // The watcher answers from a thread of its own: the icon asks it
    // synchronously from the main thread.
    QThread hostThread;
    hostThread.start();
    auto* watcher = new FakeWatcher;
    watcher->moveToThread(&hostThread);
    QDBusConnection host = bus.connect("host");
    ASSERT_TRUE(host.registerService("org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(host.registerObject(
        "/StatusNotifierWatcher", watcher,
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));

    {
        shots::StillScene scene(0.5);
        ASSERT_TRUE(TrayIcon::hostAvailable());
        AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store, {});
        windows.launch(AppWindows::Launch::plain);
        ASSERT_NE(windows.tray(), nullptr);
        EXPECT_EQ(windows.mainWindow(), nullptr) << "with a tray, a launch stays in the tray";
        ASSERT_TRUE(testing::waitFor([&] { return !watcher->items().isEmpty(); }, 10000));

        QDBusConnection caller = bus.connect("caller");
        auto click = QDBusMessage::createMethodCall(watcher->items().first(), "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", "Activate");
        click << 40 << 10;
        caller.asyncCall(click);
        EXPECT_TRUE(testing::waitFor(
            [&] { return windows.panelWindow() && windows.panelWindow()->isVisible(); }, 10000));

        // A middle click (the item's secondary activation) switches the light, twice.
        for (bool expected : {false, true}) {
            auto middle =
                QDBusMessage::createMethodCall(watcher->items().first(), "/StatusNotifierItem",
                                               "org.kde.StatusNotifierItem", "SecondaryActivate");
            middle << 40 << 10;
            caller.asyncCall(middle);
            EXPECT_TRUE(
                testing::waitFor([&] { return scene.engine->isOn().get() == expected; }, 10000));
        }
    }

    host.unregisterObject("/StatusNotifierWatcher");
    hostThread.quit();
    hostThread.wait();
    delete watcher;
}

}  // namespace
}  // namespace lumelo

#include "TrayHostTest.moc"
