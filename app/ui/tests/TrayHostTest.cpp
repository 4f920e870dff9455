// The tray icon against a real tray protocol: an X server of its own, a
// private session bus and a stand-in tray host that registers the icon; a
// click sent over the bus opens the panel.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>

#include "../shots/StillScene.h"
#include "FakeTrayHost.h"
#include "TestSupport.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {
namespace {

TEST(TrayHost, IconRegistersAndAClickOpensThePanel) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());

    testing::FakeTrayHost host(bus, "host");
    ASSERT_TRUE(host.isRunning());

    {
        shots::StillScene scene(0.5);
        ASSERT_TRUE(TrayIcon::hostAvailable());
        AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store, {});
        windows.launch(AppWindows::Launch::plain);
        ASSERT_NE(windows.tray(), nullptr);
        EXPECT_EQ(windows.mainWindow(), nullptr) << "with a tray, a launch stays in the tray";
        ASSERT_TRUE(testing::waitFor([&] { return !host.items().isEmpty(); }, 10000));

        QDBusConnection caller = bus.connect("caller");
        auto click = QDBusMessage::createMethodCall(host.items().first(), "/StatusNotifierItem",
                                                    "org.kde.StatusNotifierItem", "Activate");
        click << 40 << 10;
        caller.asyncCall(click);
        EXPECT_TRUE(testing::waitFor(
            [&] { return windows.panelWindow() && windows.panelWindow()->isVisible(); }, 10000));

        // A middle click (the item's secondary activation) switches the light, twice.
        for (bool expected : {false, true}) {
            auto middle =
                QDBusMessage::createMethodCall(host.items().first(), "/StatusNotifierItem",
                                               "org.kde.StatusNotifierItem", "SecondaryActivate");
            middle << 40 << 10;
            caller.asyncCall(middle);
            EXPECT_TRUE(
                testing::waitFor([&] { return scene.engine->isOn().get() == expected; }, 10000));
        }
    }
}

}  // namespace
}  // namespace lumelo
