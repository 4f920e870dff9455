/*
 * Tests the shell around the windows: how two stored keys become a presence choice, how that
 * choice keeps a window in or out of the taskbar, what the tray icon shows and how it steps
 * brightness on scroll, and how AppWindows reacts to launches, closes, a tray host that comes and
 * goes, and a settings file that can't be written. Most tests build a StillScene and hand its
 * bridge, finish, agents and store to AppWindows. Where the tray must change mid-test, a local
 * bool read by the trayAvailable lambda stands for the host, and trayHostChanged makes AppWindows
 * look again.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <filesystem>

#include "../shots/StillScene.h"
#include "Fixture.h"
#include "lumelo/storage/JsonSettingsFile.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/MainView.h"
#include "ui/windows/Presence.h"
#include "ui/windows/TaskbarHints.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {
namespace {

// The rows treat a missing key as true. Both keys false still gives menuBar, so the app is never
// left with neither way in.
TEST(Presence, ChoiceFromTheTwoKeys) {
    struct Row {
        std::optional<bool> dock, menuBar;
        PresenceChoice choice;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, PresenceChoice::both},
        {true, true, PresenceChoice::both},
        {false, true, PresenceChoice::menuBar},
        {true, false, PresenceChoice::dock},
        {false, false, PresenceChoice::menuBar},
        {std::nullopt, false, PresenceChoice::dock},
    };
    for (const Row& row : rows) {
        // A fresh store per row keeps one row's keys from reaching the next.
        MemorySettingsStore store;
        if (row.dock) {
            store.setValue("showsDockIcon", *row.dock);
        }
        if (row.menuBar) {
            store.setValue("showsMenuBarIcon", *row.menuBar);
        }
        EXPECT_EQ(presenceChoice(store), row.choice);
    }
}

TEST(Presence, MenuBarOnlyKeepsTheWindowOutOfTheTaskbar) {
    QWidget window;
    applyPresence(window, PresenceChoice::menuBar);
    EXPECT_TRUE(skipsTaskbar(window));
    // Masking with WindowType_Mask checks that the window is hidden from the taskbar without its
    // type changing, for instance to a tool window.
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Window) << "an ordinary window";
    // Going back to both must undo the taskbar skip.
    applyPresence(window, PresenceChoice::both);
    EXPECT_FALSE(skipsTaskbar(window));
}

TEST(TrayIcon, MarkWhileOnMoonWhileOff) {
    shots::StillScene scene(0.5);
    TrayIcon tray(*scene.bridge, {});
    EXPECT_EQ(tray.iconName(), "mark");
    // The icon name follows the engine's on state at once, with no events processed in between.
    scene.engine->setOn(false);
    EXPECT_EQ(tray.iconName(), "moon.zzz");
}

TEST(TrayIcon, ScrollingStepsTheBrightnessByFivePercent) {
    struct Case {
        double from;
        int delta;
        int percent;
    };
    // The rows fit rounding to the nearest multiple of five, stepping once per notch, then holding
    // to 5–100. Deltas of 120 and 1 each count as one notch, and 360 counts as three. For example,
    // 0.43 rounds to 45, one notch up gives 50, and 0.07 rounds to 5, one notch down gives 0, held
    // at 5.
    const Case cases[] = {
        {0.50, 120, 55}, {0.50, -120, 45}, {0.50, 1, 55},   {0.50, -1, 45},  // a notch, either unit
        {0.50, 360, 65}, {0.98, 120, 100}, {1.0, 120, 100}, {0.05, -1, 5},   // bounds hold
        {0.07, -120, 5}, {0.43, 120, 50},  {0.41, 1, 45},                    // back on the grid
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayIcon::scrolledPercent(c.from, c.delta), c.percent)
            << c.from << " " << c.delta;
    }
    // The same step through the real scroll path. Only vertical scrolling changes brightness.
    shots::StillScene scene(0.5);
    TrayIcon tray(*scene.bridge, {});
    scene.engine->setBrightness(0.5);
    tray.scroll(120, Qt::Vertical);
    EXPECT_DOUBLE_EQ(scene.engine->brightness().get(), 0.55);
    tray.scroll(-120, Qt::Horizontal);
    EXPECT_DOUBLE_EQ(scene.engine->brightness().get(), 0.55) << "sideways does nothing";
}

TEST(AppWindows, WithoutTrayAPlainLaunchShowsTheMainWindow) {
    // The offscreen platform set by the test main has no tray host, and the rest of this test
    // depends on that.
    ASSERT_FALSE(TrayIcon::hostAvailable()) << "the tests run without a tray";
    shots::StillScene scene(0.5);
    // With the dock key false, the choice is tray only, which can't be honoured without a tray.
    scene.store.setValue("showsDockIcon", false);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store, {});
    windows.launch(AppWindows::Launch::quiet);
    EXPECT_EQ(windows.mainWindow(), nullptr) << "launching for a command opens nothing";
    windows.launch(AppWindows::Launch::plain);
    ASSERT_NE(windows.mainWindow(), nullptr);
    EXPECT_TRUE(windows.mainWindow()->isVisible());
    EXPECT_EQ(windows.mainWindow()->windowTitle(), "Lumelo");
    // Tray only, but with no tray to come back by: the window stays in the
    // taskbar, and closing it minimises it there.
    EXPECT_FALSE(skipsTaskbar(*windows.mainWindow()));
    // The pointer is kept to show that showMainWindow brings back this same window rather than a
    // new one.
    QWidget* first = windows.mainWindow();
    first->close();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->windowState() & Qt::WindowMinimized);
    windows.showMainWindow();
    EXPECT_EQ(windows.mainWindow(), first);
    EXPECT_FALSE(first->windowState() & Qt::WindowMinimized);
}

// Taskbar only: closing any window never leaves Lumelo without a way back.
TEST(AppWindows, WithoutATrayIconClosingTheLastWindowLeavesTheMainWindowInTheTaskbar) {
    shots::StillScene scene(0.5);
    // This bool is captured by reference, so changing it later changes what AppWindows sees as the
    // tray host.
    bool tray = true;
    scene.store.setValue("showsMenuBarIcon", false);  // Taskbar only
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [&] { return tray; }});
    windows.launch(AppWindows::Launch::quiet);
    // A quiet launch followed by opening settings leaves settings as the only window.
    windows.openSettings();
    EXPECT_EQ(windows.mainWindow(), nullptr);
    windows.settingsWindow()->close();
    // Lets any queued reaction to the close run before the main window is checked.
    QCoreApplication::processEvents();
    ASSERT_NE(windows.mainWindow(), nullptr);
    EXPECT_TRUE(windows.mainWindow()->isVisible());
    EXPECT_TRUE(windows.mainWindow()->windowState() & Qt::WindowMinimized);

    // With the tray icon back, closing hides the window: the icon reaches it.
    windows.presence().choose(PresenceChoice::both);
    windows.showMainWindow();
    windows.mainWindow()->close();
    EXPECT_FALSE(windows.mainWindow()->isVisible());
}

// With the settings folder unwritable, changes once applied in memory and
// were silently lost at the next start.
TEST(AppWindows, ATrayThatComesLaterTakesTheIconAndOneThatGoesGivesTheWindowsBack) {
    shots::StillScene scene(0.5);
    scene.store.setValue("showsDockIcon", false);  // Tray only
    bool tray = false;
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [&] { return tray; }});
    windows.launch(AppWindows::Launch::plain);
    ASSERT_NE(windows.mainWindow(), nullptr);
    // Reads the taskbar flag of the current main window each time it is called.
    auto skips = [&] { return skipsTaskbar(*windows.mainWindow()); };
    EXPECT_EQ(windows.tray(), nullptr);
    EXPECT_FALSE(skips());

    // Two rounds show that the host can arrive and leave repeatedly. The tray object outlives the
    // host and only reports that it is no longer present.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tray = true;
        windows.trayHostChanged();
        ASSERT_NE(windows.tray(), nullptr);
        EXPECT_TRUE(windows.tray()->isPresent());
        EXPECT_TRUE(skips());
        EXPECT_TRUE(windows.mainWindow()->isVisible());

        tray = false;  // the panel quit, or crashed
        windows.trayHostChanged();
        EXPECT_FALSE(windows.tray()->isPresent());
        EXPECT_FALSE(skips());
        EXPECT_TRUE(windows.mainWindow()->isVisible());
    }
}

TEST(AppWindows, SettingsThatAreNotSavedAreShownUntilASaveWorks) {
    // Any folder left by an earlier run is removed first, so the symlink can be created again.
    const auto folder = std::filesystem::path(::testing::TempDir()) / "lumelo-unsaved";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "defaults.json";
    // The link points into a folder that doesn't exist yet, so writes fail until that folder is
    // made.
    std::filesystem::create_symlink(folder / "missing" / "defaults.json", file);
    JsonSettingsFile defaults(file);
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, defaults, {});
    windows.showMainWindow();
    QLabel* shown = windows.mainView()->saveProblem();
    EXPECT_TRUE(shown->isHidden());

    defaults.setValue("isOn", true);
    EXPECT_FALSE(shown->isHidden());
    EXPECT_TRUE(shown->text().startsWith("Lumelo can't save its settings to "));

    // Once the target folder exists, the next write succeeds and the label hides again.
    std::filesystem::create_directories(folder / "missing");
    defaults.setValue("isOn", false);
    EXPECT_TRUE(shown->isHidden());
    std::filesystem::remove_all(folder);
}

TEST(TrayIcon, AProblemGoesIntoTheTooltip) {
    shots::StillScene scene(0.5);
    TrayIcon tray(*scene.bridge, {});
    EXPECT_EQ(tray.toolTip(), "Lumelo");
    // The problem goes on a second line after the name. An empty problem brings back the plain
    // name.
    tray.setProblem("Settings are not saved.");
    EXPECT_EQ(tray.toolTip(), "Lumelo\nSettings are not saved.");
    tray.setProblem({});
    EXPECT_EQ(tray.toolTip(), "Lumelo");
}

TEST(AppWindows, PanelOpensOnScreenNearTheAnchor) {
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store, {});
    // The anchor is near the top edge and the rect is empty. The panel must still fit on the
    // screen's available area, within 400 Manhattan pixels of the point.
    windows.openPanel(QPoint(700, 5), QRect());
    ASSERT_NE(windows.panelWindow(), nullptr);
    EXPECT_TRUE(windows.panelWindow()->isVisible());
    EXPECT_EQ(windows.panelWindow()->width(), 320);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(windows.panelWindow()->geometry()));
    EXPECT_LT((windows.panelWindow()->geometry().center() - QPoint(700, 5)).manhattanLength(), 400);
}

}  // namespace
}  // namespace lumelo
