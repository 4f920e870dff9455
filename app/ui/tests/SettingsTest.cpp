// The settings window offscreen: its tabs, the General tab's settings over
// real stores and a real autostart entry, the About tab, and update checks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "../../tests/Fakes.h"
#include "../shots/StillScene.h"
#include "Fixture.h"
#include "lumelo/platform/XdgAutostart.h"
#include "lumelo/ports/MemoryLedLights.h"
#include "lumelo/runtime/VirtualScheduler.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/LightPicker.h"
#include "ui/controls/PowerToggle.h"
#include "ui/settings/AboutView.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/PresenceTile.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateControls.h"
#include "ui/settings/UpdateDialog.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/TaskbarHints.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {
namespace {

namespace fs = std::filesystem;

// Fills only the four members every test needs. Tests that need a light chooser, presence, login,
// updater, build info or callbacks set those on the returned copy.
SettingsContext contextOf(shots::StillScene& scene) {
    return {.engine = *scene.bridge,
            .finish = *scene.finish,
            .agents = scene.agents,
            .defaults = scene.store};
}

// Inverts skipsTaskbar so the assertions below read as "is in the taskbar".
bool inTaskbar(QWidget* window) {
    return !skipsTaskbar(*window);
}

// The tab is read from "settingsTab" when the view is built, and written back on each change. The
// inner scope destroys the first view before the second one reads the store.
TEST(SettingsView, OpensOnTheStoredTabAndStoresEveryChange) {
    shots::StillScene scene(0.5);
    {
        SettingsView view(contextOf(scene));
        EXPECT_EQ(view.sizeHint(), QSize(520, 700));
        EXPECT_EQ(view.tab(), SettingsTab::general) << "nothing stored";
        QStringList labels;
        for (int i = 0; i < view.tabs()->count(); ++i) {
            labels << view.tabs()->tabText(i);
        }
        EXPECT_EQ(labels, (QStringList{"General", "Agents", "About"}));
        // Changing the tab widget's index stands in for a click and must store the string
        // "agents".
        view.tabs()->setCurrentIndex(1);  // a click on Agents
        EXPECT_EQ(scene.store.stringValue("settingsTab"), "agents");
    }
    SettingsView reopened(contextOf(scene));
    EXPECT_EQ(reopened.tab(), SettingsTab::agents);
    // An unknown stored name falls back to General rather than failing.
    scene.store.setValue("settingsTab", std::string("advanced"));
    EXPECT_EQ(SettingsView(contextOf(scene)).tab(), SettingsTab::general);
}

// AppWindows keeps one settings window. Closing it does not destroy it, so a later openSettings
// shows the same object again and switches its tab.
TEST(SettingsView, OpeningOnATabSwitchesItAndShowsTheWindow) {
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store, {});
    windows.openSettings();
    ASSERT_NE(windows.settingsWindow(), nullptr);
    EXPECT_TRUE(windows.settingsWindow()->isVisible());
    EXPECT_EQ(windows.settingsView()->tab(), SettingsTab::general);
    // The window title carries the name of the current tab.
    EXPECT_EQ(windows.settingsWindow()->windowTitle(), "Lumelo Settings - General");
    QWidget* first = windows.settingsWindow();
    first->close();
    windows.openSettings(SettingsTab::about);
    EXPECT_EQ(windows.settingsWindow(), first) << "one window, reused";
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(windows.settingsView()->tab(), SettingsTab::about);
    EXPECT_EQ(first->windowTitle(), "Lumelo Settings - About");
    // With no tab given, openSettings keeps the tab that was last shown instead of resetting to
    // General.
    windows.openSettings();
    EXPECT_EQ(windows.settingsView()->tab(), SettingsTab::about) << "the last tab shown";
}

// "gold" is not a finish, so the picker shows Space Black. The default still scene has no hardware
// light, so the light label says it is simulated.
TEST(GeneralSettings, TheFinishPickerFallsBackToSpaceBlackAndDrivesTheLids) {
    shots::StillScene scene(0.5);
    scene.store.setValue("finish", std::string("gold"));
    GeneralSettings general(contextOf(scene));
    EXPECT_EQ(general.finishPicker()->currentText(), "Space Black");
    EXPECT_EQ(general.lightValue()->text(), "No glowing logo light, so it's simulated");
    std::vector<LidFinish> heard;
    QObject::connect(scene.finish.get(), &FinishSetting::changed,
                     [&](LidFinish finish) { heard.push_back(finish); });
    // setCurrentIndex does not emit activated, which only a user's pick does, so the test emits it
    // itself to reach the handler that stores the finish.
    general.finishPicker()->setCurrentIndex(1);
    emit general.finishPicker()->activated(1);
    EXPECT_EQ(scene.store.stringValue("finish"), "silver");
    EXPECT_EQ(heard, std::vector<LidFinish>{LidFinish::silver});
    // A change made through the shared FinishSetting must move the picker too, not just the other
    // way round.
    scene.finish->set(LidFinish::spaceBlack);  // changed elsewhere, e.g. the main window
    EXPECT_EQ(general.finishPicker()->currentText(), "Space Black");

    // Other settings of the light join the Logo section.
    general.logoSection()->addRow("Light", new QLabel("LED"));

    // A scene with a hardware light gives the plain "Controlling" text, with no LED name in
    // parentheses.
    shots::StillScene hardware(0.5, shots::StillLight::hardware);
    EXPECT_EQ(GeneralSettings(contextOf(hardware)).lightValue()->text(),
              "Controlling the logo light");
}

TEST(GeneralSettings, TheLogoSectionPicksTheLightAndSaysWhatItIs) {
    shots::StillScene scene(0.5);
    MemoryLedLights leds;
    leds.leds = {{"tpacpi::kbd_backlight", LedKind::keyboardBacklight},
                 {"tpacpi::lid_logo_dot", LedKind::logo}};
    // A LightChooser over the in-memory LEDs, wired in through context.light, makes the Logo
    // section show the picker and the LED's status.
    LightChooser chooser(scene.store, {&leds}, scene.scheduler, scene.scheduler.clock());
    auto driver = chooser.takeDriver();
    SettingsContext context = contextOf(scene);
    context.light = &chooser;
    GeneralSettings general(context);
    QLabel& value = *general.lightValue();
    QLabel& note = *general.lightNote();
    LightPicker& picker = *general.lightPicker();

    QStringList items;
    for (int i = 0; i < picker.count(); ++i) {
        items << picker.itemText(i);
    }
    EXPECT_EQ(items, (QStringList{"Automatic", "tpacpi::kbd_backlight (keyboard backlight)",
                                  "tpacpi::lid_logo_dot (logo)"}));
    EXPECT_EQ(picker.currentText(), "Automatic");
    // Automatic resolves to the logo LED, whose name appears in parentheses, and the note stays
    // hidden while the light works.
    EXPECT_EQ(value.text(), "Controlling the logo light (tpacpi::lid_logo_dot)");
    EXPECT_TRUE(note.isHidden());

    const QString refused =
        "The system refused to set tpacpi::lid_logo_dot: Session is not in "
        "foreground, refusing.";
    // A refusal from the system is shown word for word as the value. The note then explains that
    // the light is simulated meanwhile.
    leds.fault("tpacpi::lid_logo_dot", refused.toStdString());
    EXPECT_EQ(value.text(), refused);
    EXPECT_FALSE(note.isHidden());
    EXPECT_EQ(note.text(), "Meanwhile the light is simulated.");

    // Picking the keyboard LED stores its name and clears the earlier fault, since a different LED
    // is now in use.
    picker.setCurrentIndex(1);
    EXPECT_EQ(scene.store.stringValue("ledName"), "tpacpi::kbd_backlight");
    EXPECT_EQ(value.text(), "Controlling the logo light (tpacpi::kbd_backlight)");
    EXPECT_TRUE(note.isHidden());

    // With no LEDs left, Automatic finds nothing. The stored key is removed, and the value goes
    // back to the simulated text.
    leds.leds.clear();
    picker.setCurrentIndex(0);
    EXPECT_FALSE(scene.store.value("ledName"));
    EXPECT_EQ(value.text(), "No glowing logo light, so it's simulated");
    EXPECT_TRUE(note.isHidden());
}

// Maps the two stored bools to the tile that must be checked. Keys that are absent count as both.
// Both false selects tray only (menuBar), so exactly one tile is always checked.
TEST(GeneralSettings, TheTileSelectedFollowsTheTwoKeys) {
    struct Row {
        std::optional<bool> dock, tray;
        PresenceChoice selected;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt, PresenceChoice::both},
        {true, true, PresenceChoice::both},
        {false, true, PresenceChoice::menuBar},
        {true, false, PresenceChoice::dock},
        {false, false, PresenceChoice::menuBar},
    };
    for (const Row& row : rows) {
        shots::StillScene scene(0.5);
        if (row.dock) {
            scene.store.setValue("showsDockIcon", *row.dock);
        }
        if (row.tray) {
            scene.store.setValue("showsMenuBarIcon", *row.tray);
        }
        // The tray is reported as available, so every tile can be chosen.
        AppPresence presence(scene.store, [] { return true; });
        SettingsContext context = contextOf(scene);
        context.presence = &presence;
        GeneralSettings general(context);
        ASSERT_EQ(general.presenceTiles().size(), 3u);
        QStringList checked;
        for (PresenceTile* tile : general.presenceTiles()) {
            if (tile->isChecked()) {
                checked << tile->text();
            }
        }
        // Exactly one tile is checked, and its text is the title of the expected choice.
        EXPECT_EQ(checked, QStringList{presenceTitle(row.selected)});
    }
}

// A quiet launch with a tray available creates the tray icon. The main and settings windows are
// then opened, so the test can watch both move.
TEST(GeneralSettings, ChoosingATileMovesTheWindowsAndTheTrayIconAtOnce) {
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [] { return true; }});
    windows.launch(AppWindows::Launch::quiet);
    ASSERT_NE(windows.tray(), nullptr);
    EXPECT_TRUE(windows.tray()->isPresent());
    windows.showMainWindow();
    windows.openSettings(SettingsTab::general);
    // Tiles are indexed by the enum's numeric value, so their order must follow PresenceChoice.
    auto tile = [&](PresenceChoice choice) {
        return windows.settingsView()->general()->presenceTiles()[size_t(choice)];
    };

    // Tray only: both keys are written, the tray stays, and both windows leave the taskbar while
    // staying open.
    tile(PresenceChoice::menuBar)->click();
    EXPECT_EQ(scene.store.boolValue("showsDockIcon"), false);
    EXPECT_EQ(scene.store.boolValue("showsMenuBarIcon"), true);
    EXPECT_TRUE(tile(PresenceChoice::menuBar)->isChecked());
    EXPECT_TRUE(windows.tray()->isPresent());
    for (QWidget* window : {windows.mainWindow(), windows.settingsWindow()}) {
        EXPECT_FALSE(inTaskbar(window)) << "out of the taskbar";
        EXPECT_TRUE(window->isVisible()) << "and still open";
    }

    // Taskbar only: the tray icon is removed and both windows come back to the taskbar.
    tile(PresenceChoice::dock)->click();
    EXPECT_EQ(scene.store.boolValue("showsDockIcon"), true);
    EXPECT_EQ(scene.store.boolValue("showsMenuBarIcon"), false);
    EXPECT_FALSE(windows.tray()->isPresent());
    EXPECT_TRUE(inTaskbar(windows.mainWindow()));
    EXPECT_TRUE(inTaskbar(windows.settingsWindow()));

    // Clicking the checked tile again changes nothing and leaves it checked.
    tile(PresenceChoice::dock)->click();  // again: nothing moves
    EXPECT_FALSE(windows.tray()->isPresent());
    EXPECT_TRUE(tile(PresenceChoice::dock)->isChecked());

    // Both: the tray returns and the main window stays in the taskbar.
    tile(PresenceChoice::both)->click();
    EXPECT_TRUE(windows.tray()->isPresent());
    EXPECT_TRUE(inTaskbar(windows.mainWindow()));
}

TEST(AppWindows, TheTrayMenuOpensAboutAndTheMakersPages) {
    shots::StillScene scene(0.5);
    std::vector<QUrl> opened;
    // openUrl is captured, so the website links are recorded instead of opened.
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.openUrl = [&](const QUrl& url) { opened.push_back(url); },
                        .trayAvailable = [] { return true; }});
    windows.launch(AppWindows::Launch::quiet);
    ASSERT_NE(windows.trayMenu(), nullptr);
    QStringList titles;
    // Separators are skipped, so only the titled entries are compared, in menu order.
    for (QAction* action : windows.trayMenu()->actions()) {
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    EXPECT_EQ(titles, (QStringList{"Open Lumelo", "Turn Logo Off", "Effect", "About Lumelo",
                                   "Lumelo Website", "Release Notes", "Settings…", "Quit"}));
    // Finds an action by its title. On a miss it records a failure and returns a new action owned
    // by the menu, so the caller's trigger() does nothing harmful and the menu frees it.
    const auto action = [&](const QString& title) {
        for (QAction* each : windows.trayMenu()->actions()) {
            if (each->text() == title) {
                return each;
            }
        }
        ADD_FAILURE() << title.toStdString();
        return new QAction(windows.trayMenu());
    };
    // "About Lumelo" opens the settings window on the About tab.
    action("About Lumelo")->trigger();
    ASSERT_NE(windows.settingsView(), nullptr);
    EXPECT_TRUE(windows.settingsWindow()->isVisible());
    EXPECT_EQ(windows.settingsView()->tab(), SettingsTab::about);
    action("Lumelo Website")->trigger();
    action("Release Notes")->trigger();
    ASSERT_EQ(opened.size(), 2u);
    // Only the endings are checked: the website page and its release-notes subpage.
    EXPECT_TRUE(opened[0].toString().endsWith("/apps/lumelo"));
    EXPECT_TRUE(opened[1].toString().endsWith("/apps/lumelo/release-notes"));
}

// The light from the menu: the switch and the effects follow the engine
// however it changes, and act on it.
TEST(AppWindows, TheTrayMenuSwitchesTheLightPicksEffectsAndOpensTheWindow) {
    shots::StillScene scene(0.5);
    AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                       {.trayAvailable = [] { return true; }});
    windows.launch(AppWindows::Launch::quiet);
    ASSERT_NE(windows.trayMenu(), nullptr);
    const QList<QAction*> items = windows.trayMenu()->actions();
    // Relies on the menu's order: 0 opens the main window, 1 is the power switch and 2 carries the
    // effect submenu.
    QAction* power = items[1];
    QMenu* effects = items[2]->menu();
    ASSERT_NE(effects, nullptr);
    const auto checked = [&] {
        QStringList titles;
        for (QAction* choice : effects->actions()) {
            if (choice->isChecked()) {
                titles << choice->text();
            }
        }
        return titles;
    };
    // The submenu has one action for each row in glow_effect::rows, and the engine's starting
    // effect, Steady, is the only one checked.
    EXPECT_EQ(effects->actions().size(), qsizetype(glow_effect::rows.size()));
    EXPECT_EQ(checked(), QStringList{"Steady"});

    // The switch turns the engine off and its text flips. Turning the engine back on from
    // elsewhere flips the text back.
    power->trigger();
    EXPECT_FALSE(scene.engine->isOn().get());
    EXPECT_EQ(power->text(), "Turn Logo On");
    scene.engine->setOn(true);  // from elsewhere
    EXPECT_EQ(power->text(), "Turn Logo Off");

    // Triggering the fifth action sets the matching row's effect. The checks are exclusive, and
    // they follow effect changes made directly on the engine.
    effects->actions()[4]->trigger();
    EXPECT_EQ(scene.engine->effect().get(), glow_effect::rows[4].effect);
    EXPECT_EQ(checked(), QStringList{effects->actions()[4]->text()});
    scene.engine->setEffect(GlowEffect::pulse);
    EXPECT_EQ(checked(), QStringList{"Pulse"});

    items[0]->trigger();
    ASSERT_NE(windows.mainWindow(), nullptr);
    EXPECT_TRUE(windows.mainWindow()->isVisible());
}

// Without a tray, the tray-only tile is disabled, carries a tooltip with the reason, and the
// presence note is shown.
TEST(GeneralSettings, WithoutATrayTrayOnlyIsRefusedWithItsReason) {
    shots::StillScene scene(0.5);
    AppPresence presence(scene.store, [] { return false; });
    SettingsContext context = contextOf(scene);
    context.presence = &presence;
    GeneralSettings general(context);
    PresenceTile* trayOnly = general.presenceTiles()[1];
    EXPECT_EQ(trayOnly->text(), "Tray only");
    EXPECT_FALSE(trayOnly->isEnabled());
    EXPECT_FALSE(trayOnly->toolTip().isEmpty());
    EXPECT_FALSE(general.presenceNote()->isHidden());
    EXPECT_TRUE(presence.showsInTaskbar());
    // Even with a stored tray-only choice, showsInTaskbar stays true, so the app is never left
    // with no way to reach it.
    scene.store.setValue("showsDockIcon", false);  // chosen earlier, on a desktop with a tray
    EXPECT_TRUE(presence.showsInTaskbar()) << "still in reach";
}

TEST(GeneralSettings, LaunchAtLoginWritesTheAutostartEntry) {
    // A temporary directory serves as the config home, so the autostart entry is written and
    // removed there and never in the real one.
    QTemporaryDir config;
    const fs::path configHome = config.path().toStdString();
    const fs::path entry = configHome / "autostart/com.quarnfield.lumelo.desktop";
    XdgAutostart autostart(configHome, "/usr/bin/lumelo", "--autostart");
    shots::StillScene scene(0.5);
    SettingsContext context = contextOf(scene);
    context.login = &autostart;

    {
        GeneralSettings general(context);
        Switch* toggle = general.loginToggle();
        // No entry exists yet, so the toggle starts off. Each click writes or deletes the file and
        // moves the toggle to match.
        EXPECT_FALSE(toggle->isChecked());
        toggle->click();
        EXPECT_TRUE(fs::exists(entry));
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_TRUE(general.loginError()->isHidden());
        toggle->click();
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_FALSE(toggle->isChecked());
    }
    {
        std::ofstream(entry.parent_path() / "x");  // the folder exists
        // A hand-written entry carrying Hidden=true counts as off, even though the file exists.
        std::ofstream(entry) << "[Desktop Entry]\nExec=/usr/bin/lumelo --autostart\nHidden=true\n";
        GeneralSettings general(context);
        EXPECT_FALSE(general.loginToggle()->isChecked()) << "a hidden entry is off";
    }
    {
        // The autostart folder is replaced by a plain file with the same name, so creating the
        // folder fails.
        fs::remove_all(entry.parent_path());
        std::ofstream(entry.parent_path()) << "in the way";
        GeneralSettings general(context);
        general.loginToggle()->click();
        // After the failure the toggle stays off and the error label shows the reason.
        EXPECT_FALSE(general.loginToggle()->isChecked()) << "the toggle follows the real state";
        EXPECT_FALSE(general.loginError()->isHidden());
        EXPECT_TRUE(general.loginError()->text().startsWith("Lumelo couldn't create the folder"))
            << general.loginError()->text().toStdString();
    }
}

TEST(GeneralSettings, ReduceFlashingIsSavedAndSaysWhenTheDesktopTurnedItOn) {
    shots::StillScene scene(0.5);
    GlowEngine& engine = scene.bridge->engine();
    // The widget is shown and exposed for real, so QTest mouse clicks reach the switch the way a
    // user's would.
    GeneralSettings general(contextOf(scene));
    general.resize(520, 900);
    general.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&general));
    Switch* toggle = general.reduceFlashingToggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_FALSE(toggle->isChecked()) << "off until asked for";

    // Each click toggles the switch, the engine's flashingReduced and the stored "reduceFlashing"
    // value together.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(engine.flashingReduced());
    EXPECT_EQ(scene.store.boolValue("reduceFlashing"), true);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_FALSE(engine.flashingReduced());
    EXPECT_EQ(scene.store.boolValue("reduceFlashing"), false);

    // The desktop asks for reduced motion: on, held on, and why.
    engine.setDesktopReducesMotion(true);
    // While the desktop asks for reduced motion, the switch shows on and is disabled, and the note
    // gives the reason.
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_EQ(general.reduceFlashingNote()->text(),
              "On because your desktop asks for reduced motion.");
    // A click on the disabled switch changes nothing: the engine stays reduced and the stored user
    // choice stays false.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(engine.flashingReduced());
    EXPECT_EQ(scene.store.boolValue("reduceFlashing"), false) << "the user's choice is untouched";
    // The wish goes: the user's own choice shows again.
    engine.setDesktopReducesMotion(false);
    // When the desktop's request ends, the switch shows the user's stored choice again and can be
    // changed.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_FALSE(general.reduceFlashingNote()->text().contains("desktop asks"));
}

TEST(GeneralSettings, SoundSettingsOpenTheProgramFoundOrSayHowToCheck) {
    shots::StillScene scene(0.5);
    SettingsContext context = contextOf(scene);
    {
        GeneralSettings general(context);
        // With no sound-settings program in the context, the button is disabled and the note names
        // pavucontrol as the program to check for.
        EXPECT_FALSE(general.soundSettingsButton()->isEnabled());
        ASSERT_NE(general.soundSettingsNote(), nullptr);
        EXPECT_TRUE(general.soundSettingsNote()->text().contains("pavucontrol"));
    }
    std::vector<ExternalProgram> launched;
    // With a program and a launch callback set, one click hands exactly that program to the
    // callback.
    context.soundSettings = ExternalProgram{"/usr/bin/pavucontrol", {}};
    context.launch = [&](const ExternalProgram& program) { launched.push_back(program); };
    GeneralSettings general(context);
    general.soundSettingsButton()->click();
    EXPECT_EQ(launched, std::vector<ExternalProgram>{*context.soundSettings});
}

TEST(AboutView, NameVersionLinksAndFeedback) {
    shots::StillScene scene(0.5);
    const buildinfo::BuildSettings build{"Lumelo Beta", "1.2", "", "example.org", ""};
    std::vector<QUrl> opened;
    SettingsContext context = contextOf(scene);
    context.build = build;
    context.openUrl = [&](const QUrl& url) { opened.push_back(url); };
    {
        AboutView about(context);
        EXPECT_EQ(about.nameLabel()->text(), "Lumelo Beta");
        EXPECT_EQ(about.versionLabel()->text(), "Version 1.2");
        // The feedback button stays disabled, with a tooltip, until an openFeedback callback is
        // provided.
        EXPECT_FALSE(about.feedbackButton()->isEnabled());
        EXPECT_FALSE(about.feedbackButton()->toolTip().isEmpty());
        for (QPushButton* link : about.linkButtons()) {
            link->click();
        }
    }
    // The link buttons open, in order: the app's page, its release notes, support and privacy.
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://example.org/apps/lumelo-beta"),
                                         QUrl("https://example.org/apps/lumelo-beta/release-notes"),
                                         QUrl("https://example.org/support"),
                                         QUrl("https://example.org/privacy")}));
    int feedbacks = 0;
    context.openFeedback = [&] { ++feedbacks; };
    AboutView about(context);
    about.feedbackButton()->click();
    EXPECT_EQ(feedbacks, 1);
}

// A .deb is updated by apt: its settings check nothing and say so.
TEST(Updates, APackageLeavesUpdatesToThePackageManager) {
    testing::FakeReleaseFeed feed;
    shots::StillScene scene(0.5);
    VirtualScheduler scheduler;
    // The updater runs on a fake release feed, the virtual scheduler and a clock fixed at 0, for
    // current version "1.2".
    Updater updater({feed, scene.store, scheduler, [] { return 0.0; }, "1.2"});
    SettingsContext context = contextOf(scene);
    context.updater = &updater;
    context.build.shortVersion = "1.2";
    context.build.buildNumber = "";
    // The same context is used for both cases. When updates come through the package manager, the
    // check button and the automatic-updates toggle disappear, and a note with the version takes
    // their place.
    for (bool packaged : {false, true}) {
        SCOPED_TRACE(packaged ? "packaged" : "own updates");
        context.build.updatesByPackageManager = packaged;
        GeneralSettings general(context);
        AboutView about(context);
        EXPECT_EQ(general.findChildren<CheckForUpdatesButton*>().size(), packaged ? 0 : 1);
        EXPECT_EQ(general.findChildren<AutomaticUpdatesToggle*>().size(), packaged ? 0 : 1);
        EXPECT_EQ(about.checkForUpdatesButton() == nullptr, packaged);
        ASSERT_EQ(general.packageUpdatesNote() != nullptr, packaged);
        if (packaged) {
            EXPECT_EQ(general.packageUpdatesNote()->text(),
                      "Version 1.2. Updates come through your system's package manager.");
        }
    }
}

TEST(Updates, TheButtonWaitsForTheCheckAndTheWindowTellsTheResult) {
    testing::FakeReleaseFeed feed;
    shots::StillScene scene(0.5);
    VirtualScheduler scheduler;
    Updater updater({feed, scene.store, scheduler, [] { return 0.0; }, "1.2"});
    std::vector<QUrl> opened;
    AppWindows windows(
        *scene.bridge, *scene.finish, scene.agents, scene.store,
        {.openUrl = [&](const QUrl& url) { opened.push_back(url); }, .updater = &updater});
    // Results from the updater are routed to AppWindows, which shows or updates the update dialog.
    updater.onResult = [&](const UpdateCheck& check) { windows.showUpdateCheck(check); };
    windows.openSettings(SettingsTab::about);
    QPushButton* check = windows.settingsView()->about()->checkForUpdatesButton();
    ASSERT_NE(check, nullptr);
    // The button is disabled until updater.start() runs.
    EXPECT_FALSE(check->isEnabled()) << "not before the updater starts";
    updater.start();
    EXPECT_TRUE(check->isEnabled());

    check->click();
    EXPECT_FALSE(check->isEnabled()) << "while the check runs";
    // A second click during a running check is ignored, so the feed is asked only once.
    check->click();
    EXPECT_EQ(feed.fetches, 1);
    // The feed answers "1.10", and the dialog calls it new. Versions are therefore compared part
    // by part: 10 > 2 in the second part, not 1.10 < 1.2 as decimals.
    feed.answer(std::string(R"({"version": "1.10", "releaseNotes": "https://e.org/notes",
                                "download": "https://e.org/get"})"));
    EXPECT_TRUE(check->isEnabled());
    UpdateDialog* dialog = windows.updateDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->headline()->text().startsWith("A new version of"));
    EXPECT_TRUE(dialog->message()->text().contains("1.10"));
    ASSERT_FALSE(dialog->downloadButton()->isHidden());
    // Both dialog buttons open their URLs through openUrl, in click order.
    dialog->notesButton()->click();
    dialog->downloadButton()->click();
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://e.org/notes"), QUrl("https://e.org/get")}));

    check->click();
    // A failed check shows the failure text as the message and hides the download button.
    feed.answer(ReleaseFeed::Failure{"Lumelo couldn't reach the update server."});
    ASSERT_NE(windows.updateDialog(), nullptr);
    EXPECT_EQ(windows.updateDialog()->message()->text(),
              "Lumelo couldn't reach the update server.");
    EXPECT_TRUE(windows.updateDialog()->downloadButton()->isHidden());
}

}  // namespace
}  // namespace lumelo
