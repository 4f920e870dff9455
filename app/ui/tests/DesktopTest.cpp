// The windows on a real desktop: an X server with a window manager and a
// taskbar panel (what the taskbar lists is read back with xprop), and the
// window sizes on a small screen at twice the scale.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../shots/StillScene.h"
#include "BusDaemon.h"
#include "lumelo/feedback/FeedbackSender.h"
#include "ui/settings/SettingsView.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/FeedbackWindow.h"
#include "ui/windows/Presence.h"

namespace lumelo {
namespace {

QString xprop(const QStringList& arguments) {
    QProcess run;
    run.start(QStringLiteral("xprop"), arguments);
    run.waitForFinished(5000);
    return QString::fromUtf8(run.readAllStandardOutput());
}

// The windows a root-window list names (_NET_CLIENT_LIST and the like).
QList<WId> rootList(const char* property) {
    const QString out = xprop({"-root", QString::fromLatin1(property)});
    QList<WId> ids;
    const qsizetype hash = out.indexOf('#');
    if (hash < 0) {
        return ids;
    }
    for (const QString& id : out.mid(hash + 1).split(',', Qt::SkipEmptyParts)) {
        ids << WId(id.trimmed().toULongLong(nullptr, 16));
    }
    return ids;
}

QString windowProperty(WId window, const char* property) {
    return xprop({"-id", QString::number(window), QString::fromLatin1(property)});
}

// What a taskbar lists: the managed windows, less those that ask to be left
// out and the panels and desktops themselves.
QList<WId> taskbar() {
    QList<WId> listed;
    for (WId window : rootList("_NET_CLIENT_LIST")) {
        const QString type = windowProperty(window, "_NET_WM_WINDOW_TYPE");
        if (windowProperty(window, "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_TASKBAR") ||
            type.contains("_NET_WM_WINDOW_TYPE_DOCK") ||
            type.contains("_NET_WM_WINDOW_TYPE_DESKTOP")) {
            continue;
        }
        listed << window;
    }
    return listed;
}

bool hasProgram(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

class NoSender final : public feedback::FeedbackSender {
  public:
    bool isConfigured() const override { return true; }
    void send(feedback::Category, const std::string&, const std::string&, Done) override {}
};

// A window manager and a panel with a taskbar on the test's X server, on a
// bus of their own, in a home of their own.
class Desktop {
  public:
    Desktop() : bus_() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home_.path());
        environment.insert("XDG_CONFIG_HOME", home_.path() + "/config");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_.address()));
        for (auto* process : {&windowManager_, &panel_}) {
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->setStandardOutputFile(QProcess::nullDevice());
        }
        windowManager_.start(QStringLiteral("openbox"), {});
        ready_ =
            QTest::qWaitFor([] { return !rootList("_NET_SUPPORTING_WM_CHECK").isEmpty(); }, 20000);
        panel_.start(QStringLiteral("xfce4-panel"), {});
        ready_ =
            ready_ && QTest::qWaitFor(
                          [] {
                              for (WId window : rootList("_NET_CLIENT_LIST")) {
                                  if (windowProperty(window, "WM_CLASS").contains("xfce4-panel")) {
                                      return true;
                                  }
                              }
                              return false;
                          },
                          20000);
    }
    ~Desktop() {
        for (auto* process : {&panel_, &windowManager_}) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    bool ready() const { return ready_; }

  private:
    QTemporaryDir home_;
    testing::BusDaemon bus_;
    QProcess windowManager_;
    QProcess panel_;
    bool ready_ = false;
};

class OnDesktop : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X server";
        }
        if (!hasProgram("openbox") || !hasProgram("xfce4-panel") || !hasProgram("xprop")) {
            GTEST_SKIP() << "openbox, xfce4-panel or xprop is missing (scripts/install-deps.sh)";
        }
        desktop_ = std::make_unique<Desktop>();
        ASSERT_TRUE(desktop_->ready()) << "the window manager or the panel did not start";
    }
    void TearDown() override { desktop_.reset(); }

    std::unique_ptr<Desktop> desktop_;
};

// "Tray only" keeps every window out of the taskbar and the pager, shown or
// shown again; the other choices put them back, while they are open.
TEST_F(OnDesktop, TrayOnlyKeepsTheWindowsOutOfTheTaskbar) {
    shots::StillScene scene(0.5);
    scene.store.setValue("showsDockIcon", false);  // Tray only
    NoSender sender;
    FeedbackWindow feedback(sender, QStringLiteral("1.0"));
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [] { return true; }});
    windows.launch(AppWindows::Launch::quiet);
    windows.showMainWindow();
    windows.openSettings(SettingsTab::general);
    // As the application opens it.
    windows.adoptWindow(feedback.ensureWindow());
    feedback.show();
    const QList<QWidget*> ours = {windows.mainWindow(), windows.settingsWindow(),
                                  feedback.window()};
    const auto managed = [&] {
        const QList<WId> clients = rootList("_NET_CLIENT_LIST");
        for (QWidget* window : ours) {
            if (!clients.contains(window->winId())) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(managed, 10000)) << "the window manager took the windows";
    const auto listed = [&] {
        const QList<WId> shown = taskbar();
        int count = 0;
        for (QWidget* window : ours) {
            count += shown.contains(window->winId());
        }
        return count;
    };
    EXPECT_EQ(listed(), 0);
    for (QWidget* window : ours) {
        EXPECT_TRUE(
            windowProperty(window->winId(), "_NET_WM_STATE").contains("_NET_WM_STATE_SKIP_PAGER"));
        EXPECT_FALSE(windowProperty(window->winId(), "_NET_WM_WINDOW_TYPE").contains("UTILITY"))
            << "an ordinary window, not a tool window";
    }
    // The window opened last comes on top of the others.
    const auto above = [](QWidget* upper, QWidget* lower) {
        return [upper, lower] {
            const QList<WId> stacking = rootList("_NET_CLIENT_LIST_STACKING");
            return stacking.indexOf(upper->winId()) > stacking.indexOf(lower->winId());
        };
    };
    EXPECT_TRUE(QTest::qWaitFor(above(feedback.window(), windows.settingsWindow()), 5000));

    windows.presence().choose(PresenceChoice::both);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == 3; }, 10000)) << "back in the taskbar";
    windows.presence().choose(PresenceChoice::menuBar);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed() == 0; }, 10000)) << "out again";

    // Closed and opened again: the window manager forgot the states of the
    // closed window; they are given again.
    windows.settingsWindow()->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !rootList("_NET_CLIENT_LIST").contains(windows.settingsWindow()->winId()); },
        10000));
    windows.openSettings(SettingsTab::about);
    ASSERT_TRUE(QTest::qWaitFor(managed, 10000));
    EXPECT_EQ(listed(), 0);
    EXPECT_TRUE(QTest::qWaitFor(above(windows.settingsWindow(), feedback.window()), 5000))
        << "the settings came on top";
}

// At twice the scale on a 1600 × 1000 screen (800 × 500 of room), every
// window opens inside the screen, can be resized, and lays its content out
// in the room it has.
TEST(WindowSize, EveryWindowFitsTheScreenAtAnyScale) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    shots::StillScene scene(0.5);
    NoSender sender;
    FeedbackWindow feedback(sender, QStringLiteral("1.0"));
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [] { return false; }});
    windows.showMainWindow();
    windows.openSettings(SettingsTab::general);
    feedback.show();
    const std::pair<const char*, QWidget*> shown[] = {{"main", windows.mainWindow()},
                                                      {"settings", windows.settingsWindow()},
                                                      {"feedback", feedback.window()}};
    for (const auto& [name, window] : shown) {
        SCOPED_TRACE(name);
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(window->frameGeometry())) << "inside the screen";
        EXPECT_LT(window->minimumWidth(), window->maximumWidth()) << "resizable";
        EXPECT_LT(window->minimumHeight(), window->maximumHeight()) << "resizable";
        EXPECT_LE(window->minimumHeight(), area.height()) << "nothing asks for more";
        const QSize before = window->size();
        window->resize(window->minimumSize());
        QCoreApplication::processEvents();
        EXPECT_EQ(window->size(), window->minimumSize());
        window->resize(before);
    }
    if (area.height() >= 700 + 48) {
        EXPECT_EQ(windows.settingsWindow()->size(), QSize(520, 700)) << "its size when it fits";
        EXPECT_EQ(windows.mainWindow()->size(), QSize(800, 600));
    }
}

}  // namespace
}  // namespace lumelo
