// The custom controls as a user meets them: windows shown on a real X server,
// clicked with the mouse, their animations run to the end on a clock the test
// moves, and what is drawn read back from the screen's pixels.
#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "../shots/StillScene.h"
#include "Updater.h"
#include "lumelo/platform/XdgAutostart.h"
#include "lumelo/runtime/VirtualScheduler.h"
#include "ui/controls/EffectPicker.h"
#include "ui/controls/EffectTile.h"
#include "ui/controls/Paint.h"
#include "ui/controls/PowerToggle.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateControls.h"
#include "ui/windows/AgentSettings.h"
#include "ui/windows/AppIdentity.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/FeedbackWindow.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MenuBarPanel.h"

namespace lumelo {
namespace {

// The windows are drawn in the dark scheme.
class DarkScheme final : public ::testing::Environment {
    void SetUp() override { paint::applyScheme(paint::Scheme::dark); }
};
[[maybe_unused]] const auto* const darkScheme = ::testing::AddGlobalTestEnvironment(new DarkScheme);

// Qt's animations driven by the test: time moves only when the test says.
class ManualAnimationClock final : public QAnimationDriver {
  public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    qint64 elapsed() const override { return now_; }

    // Runs every animation for `ms` milliseconds of their time, a frame at a
    // time, with the events between frames handled (animations start on the
    // next pass of the event loop).
    void run(int ms) {
        for (int t = 0; t < ms; t += 16) {
            QCoreApplication::processEvents();
            now_ += 16;
            advance();
        }
        QCoreApplication::processEvents();
    }

  private:
    qint64 now_ = 0;
};

QImage drawn(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The windows of a Lumelo whose settings have every row: a real autostart
// folder and an updater.
struct ShownApp {
    ShownApp()
        : autostart(config.path().toStdString(), "/usr/bin/lumelo", "--autostart"),
          updater({feed, scene.store, scheduler, [] { return 0.0; }, "1.2"}),
          windows(
              *scene.bridge, *scene.finish, scene.agents, scene.store,
              {.trayAvailable = [] { return false; }, .login = &autostart, .updater = &updater}) {
        updater.start();
    }

    // `widget`'s window shown and exposed, `widget` scrolled into view.
    static void reveal(QWidget* widget) {
        QWidget* window = widget->window();
        window->show();
        window->raise();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(widget);
            }
        }
        QCoreApplication::processEvents();
    }

    shots::StillScene scene{0.5};
    QTemporaryDir config;
    XdgAutostart autostart;
    shots::StillFeed feed;
    VirtualScheduler scheduler;
    Updater updater;
    AppWindows windows;
};

// A control of a shown window, as a case of a table.
template <typename T>
struct ShownCase {
    const char* name;
    std::function<T*(ShownApp&)> open;
    friend void PrintTo(const ShownCase& c, std::ostream* out) { *out << c.name; }
};

template <typename T>
std::string caseName(const ::testing::TestParamInfo<ShownCase<T>>& test) {
    return test.param.name;
}

template <typename T>
class Shown : public ::testing::TestWithParam<ShownCase<T>> {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "no X server";
        }
    }
    // The case's control, its window shown and its entrance over.
    T* open() {
        T* control = this->GetParam().open(app);
        if (control) {
            ShownApp::reveal(control);
            clock.run(500);
        }
        return control;
    }

    ManualAnimationClock clock;
    ShownApp app;
};

using ShownSwitch = Shown<Switch>;
using SwitchCase = ShownCase<Switch>;

TEST_P(ShownSwitch, TheKnobFollowsEveryClick) {
    Switch* toggle = open();
    ASSERT_NE(toggle, nullptr);

    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        const bool before = toggle->isChecked();
        const QImage start = drawn(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        ASSERT_NE(toggle->isChecked(), before) << "the click changed the setting";
        clock.run(1000);
        const QImage settled = drawn(toggle);
        EXPECT_NE(settled, start) << "the knob moved";
        // The same switch drawn straight in its state, without a slide.
        toggle->syncKnob();
        EXPECT_EQ(settled, drawn(toggle)) << "the knob came to rest on the state's side";
    }
}

template <typename T>
T* only(QWidget* window) {
    const auto found = window->findChildren<T*>();
    return found.size() == 1 ? found.first() : nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ShownSwitch,
    ::testing::Values(SwitchCase{"MainWindowPower",
                                 [](ShownApp& app) {
                                     app.windows.showMainWindow();
                                     return app.windows.mainView()->power()->toggle();
                                 }},
                      SwitchCase{"TrayPanelPower",
                                 [](ShownApp& app) {
                                     app.windows.openPanel(QPoint(600, 30), QRect(590, 0, 20, 20));
                                     auto* panel = only<MenuBarPanel>(app.windows.panelWindow());
                                     return panel ? panel->power()->toggle() : nullptr;
                                 }},
                      SwitchCase{"LaunchAtLogin",
                                 [](ShownApp& app) {
                                     app.windows.openSettings(SettingsTab::general);
                                     return app.windows.settingsView()->general()->loginToggle();
                                 }},
                      SwitchCase{
                          "ReduceFlashing",
                          [](ShownApp& app) {
                              app.windows.openSettings(SettingsTab::general);
                              return app.windows.settingsView()->general()->reduceFlashingToggle();
                          }},
                      SwitchCase{"NotifyWhenAnAgentNeedsYou",
                                 [](ShownApp& app) {
                                     app.windows.openSettings(SettingsTab::agents);
                                     return app.windows.settingsView()->agents()->notifySwitch();
                                 }},
                      SwitchCase{"CheckForUpdatesAutomatically",
                                 [](ShownApp& app) -> Switch* {
                                     app.windows.openSettings(SettingsTab::general);
                                     return only<AutomaticUpdatesToggle>(
                                         app.windows.settingsWindow());
                                 }}),
    caseName<Switch>);

using ShownTiles = Shown<EffectPicker>;
using TileCase = ShownCase<EffectPicker>;

// A pressed tile lights up white and the one it replaces goes dark.
TEST_P(ShownTiles, TheClickedTileLightsUp) {
    EffectPicker* picker = open();
    ASSERT_NE(picker, nullptr);

    const auto& tiles = picker->tiles();
    const auto lit = [](EffectTile* tile) {
        // Left of the symbol, halfway down: the tile's fill.
        return qGray(drawn(tile).pixel(6, tile->height() / 2)) > 200;
    };
    EffectTile* was = nullptr;
    for (EffectTile* tile : tiles) {
        if (tile->isSelected()) {
            was = tile;
        }
    }
    ASSERT_NE(was, nullptr);
    EXPECT_TRUE(lit(was));
    EffectTile* next =
        tiles[(std::find(tiles.begin(), tiles.end(), was) - tiles.begin() + 1) % tiles.size()];
    QTest::mouseClick(next, Qt::LeftButton, {}, next->rect().center());
    clock.run(1000);
    EXPECT_TRUE(next->isSelected());
    EXPECT_TRUE(lit(next)) << "the new effect's tile is drawn selected";
    EXPECT_FALSE(lit(was)) << "the old one is drawn plain";
}

INSTANTIATE_TEST_SUITE_P(Windows, ShownTiles,
                         ::testing::Values(TileCase{"MainWindow",
                                                    [](ShownApp& app) {
                                                        app.windows.showMainWindow();
                                                        return app.windows.mainView()->picker();
                                                    }},
                                           TileCase{"TrayPanel",
                                                    [](ShownApp& app) {
                                                        app.windows.openPanel(
                                                            QPoint(600, 30), QRect(590, 0, 20, 20));
                                                        auto* panel = only<MenuBarPanel>(
                                                            app.windows.panelWindow());
                                                        return panel ? panel->picker() : nullptr;
                                                    }}),
                         caseName<EffectPicker>);

// Pixels of the focus ring's blue in `image`.
int ringPixels(const QImage& image) {
    const QColor ring = paint::focusRing();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - ring.red()) < 40 &&
                     std::abs(c.green() - ring.green()) < 40 &&
                     std::abs(c.blue() - ring.blue()) < 40;
        }
    }
    return count;
}

// Tab reaches the switch and the effect tiles, and the one it reaches shows a
// ring that a click does not leave behind.
TEST(ShownFocus, TabDrawsARingAroundTheFocusedControl) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    ManualAnimationClock clock;
    ShownApp app;
    app.windows.showMainWindow();
    MainView* view = app.windows.mainView();
    ShownApp::reveal(view);
    clock.run(500);
    const std::vector<QWidget*> controls{view->power()->toggle(), view->picker()->tiles()[2]};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(ringPixels(drawn(control)), 0);
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        clock.run(1000);
        EXPECT_EQ(ringPixels(drawn(control)), 0) << "no ring after a click";
        // Tab from the control before it.
        control->previousInFocusChain()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 40 && !control->hasFocus(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(control->hasFocus()) << "reached with Tab";
        EXPECT_GT(ringPixels(drawn(control)), 2 * (control->width() + control->height()))
            << "a ring all around";
    }
}

// Never sends: the keys' test does not get that far.
class IdleSender final : public feedback::FeedbackSender {
  public:
    bool isConfigured() const override { return true; }
    void send(feedback::Category, const std::string&, const std::string&, Done) override {}
};

// Escape closes the settings and feedback windows but not the main window;
// Ctrl+W closes each; Ctrl+Q quits through the application's quit.
TEST(ShownKeys, EscapeAndCtrlWCloseAndCtrlQQuits) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    shots::StillScene scene(0.5);
    int quits = 0;
    auto quit = [&] { ++quits; };
    // With the tray icon to come back by (without it, closing the main
    // window minimises it).
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.quit = quit, .trayAvailable = [] { return true; }});
    IdleSender sender;
    FeedbackWindow feedback(sender, "1.2", quit);

    struct Case {
        const char* name;
        std::function<QWidget*()> open;
        bool escapeCloses;
    };
    const Case cases[] = {
        {"main",
         [&] {
             windows.showMainWindow();
             return windows.mainWindow();
         },
         false},
        {"settings",
         [&] {
             windows.openSettings();
             return windows.settingsWindow();
         },
         true},
        {"feedback",
         [&] {
             feedback.show();
             return feedback.window();
         },
         true},
    };
    const auto press = [](QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, key, modifiers);
    };
    const auto active = [](QWidget* window) {
        QApplication::setActiveWindow(window);
        return QTest::qWaitForWindowActive(window);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.open();
        ASSERT_TRUE(active(window));
        press(window, Qt::Key_Escape);
        EXPECT_EQ(window->isVisible(), !c.escapeCloses) << "after Escape";

        c.open();
        ASSERT_TRUE(active(window));
        press(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_FALSE(window->isVisible()) << "after Ctrl+W";

        c.open();
        ASSERT_TRUE(active(window));
        const int before = quits;
        press(window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits, before + 1) << "Ctrl+Q quits";
        window->close();
    }
}

// Taskbars link a window to its launcher by the window's X11 class (the
// desktop entry's StartupWMClass) or, on Wayland, by the desktop file's name.
// Runs in a process of its own: Qt settles the class at the first window.
TEST(ShownIdentity, TheWindowClassAndTheDesktopEntryAgree) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no X server";
    }
    const QString name = QCoreApplication::applicationName();
    app_identity::apply();
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [] { return false; }});
    windows.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windows.mainWindow()));

    QProcess xprop;
    xprop.start("xprop", {"-id", QString::number(windows.mainWindow()->winId()), "WM_CLASS"});
    ASSERT_TRUE(xprop.waitForFinished(10000)) << "xprop";
    // WM_CLASS(STRING) = "instance", "class"
    const QStringList parts = QString::fromUtf8(xprop.readAllStandardOutput()).split('"');
    ASSERT_GE(parts.size(), 4) << parts.join('"').toStdString();
    const QString windowClass = parts[3];

    QFile entry(QStringLiteral(LUMELO_DESKTOP_FILE));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    QString startupClass;
    for (const QString& line : QString::fromUtf8(entry.readAll()).split('\n')) {
        if (line.startsWith("StartupWMClass=")) {
            startupClass = line.mid(int(qstrlen("StartupWMClass=")));
        }
    }
    EXPECT_EQ(windowClass, startupClass);
    EXPECT_EQ(QGuiApplication::desktopFileName(), QFileInfo(entry).completeBaseName());
    QCoreApplication::setApplicationName(name);
}

}  // namespace
}  // namespace lumelo
