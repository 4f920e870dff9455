// Renders the main window and the tray panel in a few fixed states to PNG
// files, offscreen: lumelo-ui-shots OUTPUT_FOLDER
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "StillScene.h"
#include "lumelo/ports/MemoryLedLights.h"
#include "lumelo/runtime/VirtualScheduler.h"
#include "ui/controls/EffectPicker.h"
#include "ui/controls/FormSection.h"
#include "ui/controls/LightPicker.h"
#include "ui/controls/Paint.h"
#include "ui/settings/AppIconImage.h"
#include "ui/settings/GeneralSettings.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateDialog.h"
#include "ui/windows/AgentSettings.h"
#include "ui/windows/AppWindows.h"
#include "ui/windows/FeedbackView.h"
#include "ui/windows/FeedbackWindow.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MenuBarPanel.h"
#include "ui/windows/MusicPanel.h"
#include "ui/windows/Presence.h"

using namespace lumelo;

namespace {

// Pictures `widget` as shown; it stays shown.
bool grab(QWidget& widget, const QString& path) {
    // Shown, with events processed, so layout and pending paints are done before the picture is
    // taken.
    widget.show();
    QApplication::processEvents();
    const bool ok = widget.grab().save(path);
    // Reports each file on stdout along with whether it saved.
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Like grab, but hides the widget afterwards so the next shot starts from a hidden window.
bool save(QWidget& widget, const QString& path) {
    const bool ok = grab(widget, path);
    widget.hide();
    return ok;
}

// Pictures the part `area` of the shown `window`, with the list of `picker`
// open over it when given.
bool savePart(QWidget& window, QWidget& area, QComboBox* picker, const QString& path) {
    // Processes events so the window's layout is current before mapping and grabbing.
    QApplication::processEvents();
    QRect part(area.mapTo(&window, QPoint(0, 0)), area.size());
    QImage image = window.grab().toImage();
    if (picker) {
        // The list is its own top-level window and is not part of window.grab(). So it is opened,
        // grabbed on its own and painted onto the image at its position relative to the window.
        picker->showPopup();
        QApplication::processEvents();
        QWidget* popup = picker->view()->window();
        const QPoint popupAt = window.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
        QPainter(&image).drawPixmap(popupAt, popup->grab());
        picker->hidePopup();
        // The saved part grows to cover the list, which may reach past the area.
        part = part.united(QRect(popupAt, popup->size()));
    }
    // Adds a 12-pixel margin around the part, cut back to the window's bounds.
    const bool ok =
        image.copy(part.adjusted(-12, -12, 12, 12).intersected(window.rect())).save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Three tools in different states for the agents pictures; the values are given in the order of
// AgentToolState's fields.
std::vector<AgentToolState> sampleTools() {
    AgentToolState claude{"claude",
                          "Claude Code",
                          true,
                          true,
                          AgentActivity::working,
                          {},
                          "~/.claude/settings.json",
                          false,
                          {}};
    AgentToolState codex{
        "codex", "Codex", false, true, AgentActivity::idle, {}, "~/.codex/hooks.json", false, {}};
    AgentToolState opencode{"opencode",
                            "OpenCode",
                            false,
                            false,
                            AgentActivity::idle,
                            {},
                            "~/.config/opencode/plugins/lumelo.js",
                            false,
                            {}};
    return {claude, codex, opencode};
}

// Holds each message's answer until the scene gives it.
class HeldSender final : public feedback::FeedbackSender {
  public:
    bool isConfigured() const override { return true; }
    void send(feedback::Category, const std::string&, const std::string&, Done done) override {
        // Ignores the category and texts. Each send replaces the kept callback, and the caller
        // later calls pending to finish the latest message.
        pending = std::move(done);
    }
    Done pending;
};

// The main window's content in a window of its own, as the application shows it.
struct MainWindow {
    explicit MainWindow(shots::StillScene& scene) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new MainView(*scene.bridge, *scene.finish, scene.agents, {}, &window);
        layout->addWidget(view);
        // Sized to its hint before it is first shown, so the picture has the natural size.
        window.resize(window.sizeHint());
    }
    QWidget window;
    MainView* view;
};

// The settings window with every row: presence, login, updates, and a laptop
// with a logo LED, a keyboard backlight and a USB light.
struct SettingsWindow {
    // Members are built in declaration order, and these initialisers depend on it. The updater
    // uses feed, the chooser uses the LEDs, and chosenLight is taken from the finished chooser.
    explicit SettingsWindow(shots::StillScene& scene)
        : presence(scene.store, [] { return true; }),
          updater({feed, scene.store, scene.scheduler, [] { return 0.0; }, "0.1.0"}),
          leds(laptopLeds()),
          chooser(scene.store, {leds.get()}, scene.scheduler, scene.scheduler.clock()),
          chosenLight(chooser.takeDriver()) {
        updater.start();
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The designated initialisers must follow SettingsContext's member order; openUrl is left
        // empty.
        view = new SettingsView({.engine = *scene.bridge,
                                 .finish = *scene.finish,
                                 .agents = scene.agents,
                                 .defaults = scene.store,
                                 .build = {"Lumelo", "0.1.0", "7", "quarnfield.com", ""},
                                 .openFeedback = [] {},
                                 .presence = &presence,
                                 .login = &login,
                                 .updater = &updater,
                                 .light = &chooser,
                                 .soundSettings = ExternalProgram{"pavucontrol", {}},
                                 .launch = [](const ExternalProgram&) {}},
                                &window);
        layout->addWidget(view);
        window.resize(window.sizeHint());
    }
    static std::unique_ptr<MemoryLedLights> laptopLeds() {
        auto leds = std::make_unique<MemoryLedLights>();
        // Four LEDs of different kinds, so the light picker has several choices to show.
        leds->leds = {{"hid-led::blue", LedKind::usbLight},
                      {"input3::capslock", LedKind::other},
                      {"tpacpi::kbd_backlight", LedKind::keyboardBacklight},
                      {"tpacpi::lid_logo_dot", LedKind::logo}};
        return leds;
    }
    AppPresence presence;
    shots::StillLogin login;
    shots::StillFeed feed;
    Updater updater;
    std::unique_ptr<MemoryLedLights> leds;
    LightChooser chooser;
    std::unique_ptr<LogoDriver> chosenLight;
    SettingsView* view = nullptr;
    QWidget window;  // first to go, with the view that uses the rest
};

// The tray panel in a window of its own, as it drops down from the icon.
struct PanelWindow {
    explicit PanelWindow(shots::StillScene& scene) {
        // Translucent, so only the panel's own painted shape appears in the picture.
        window.setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new MenuBarPanel(*scene.bridge, *scene.finish, {}, &window);
        layout->addWidget(panel);
    }
    QWidget window;
    MenuBarPanel* panel;
};

// Each window in `scheme`, named look-WINDOW-SCHEME@SCALEx.png.
bool saveLooks(paint::Scheme scheme, const QString& out, const QString& scale) {
    // Applied before any window of this pass is built.
    paint::applyScheme(scheme);
    const QString suffix =
        (scheme == paint::Scheme::dark ? QStringLiteral("-dark@") : QStringLiteral("-light@")) +
        scale + QStringLiteral("x.png");
    // Each result is and-ed in, so one failure makes the result false while the remaining pictures
    // are still written.
    bool ok = true;
    // One scene is shared by all four windows. Each window lives in its own block and is destroyed
    // before the next is built.
    shots::StillScene scene(0.82);
    scene.engine->setEffect(GlowEffect::breathe);
    {
        MainWindow main(scene);
        ok &= save(main.window, out + "/look-main" + suffix);
    }
    {
        PanelWindow panel(scene);
        ok &= save(panel.window, out + "/look-tray-panel" + suffix);
    }
    {
        SettingsWindow settings(scene);
        settings.presence.choose(PresenceChoice::both);
        settings.view->setTab(SettingsTab::general);
        ok &= save(settings.window, out + "/look-settings" + suffix);
    }
    {
        HeldSender sender;
        FeedbackWindow feedbackWindow(sender, QStringLiteral("0.1.0"));
        feedbackWindow.show();
        // Its size on a screen with room (the offscreen one is small at scale 2).
        feedbackWindow.window()->resize(feedbackWindow.window()->sizeHint());
        FeedbackView& view = *feedbackWindow.view();
        view.editor()->setPlainText(
            QStringLiteral("The candle effect stutters for a moment every few seconds."));
        ok &= save(*feedbackWindow.window(), out + "/look-feedback" + suffix);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to the offscreen platform unless one is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // --scale N: the windows at N times their size, in both schemes, only.
    QString scale = QStringLiteral("1");
    // Stops one short of the end, so a trailing --scale with no value is ignored. The factor goes
    // into the environment before QApplication is built, since Qt reads it at start-up.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("--scale")) {
            scale = QString::fromLocal8Bit(argv[i + 1]);
            qputenv("QT_SCALE_FACTOR", argv[i + 1]);
        }
    }
    QApplication app(argc, argv);
    QApplication::setWindowIcon(appIcon());
    // The output folder is the first argument unless it starts with '-'. "shots --scale 2" writes
    // to shots, while "--scale 2" writes to the current folder.
    const QString out =
        argc > 1 && argv[1][0] != '-' ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    bool ok = true;
    for (paint::Scheme scheme : {paint::Scheme::dark, paint::Scheme::light}) {
        ok &= saveLooks(scheme, out, scale);
    }
    // Any scale other than 1 stops after the two schemes' looks.
    if (scale != QLatin1String("1")) {
        return ok ? 0 : 1;
    }
    // The rest in the dark scheme, as the guide shows them.
    paint::applyScheme(paint::Scheme::dark);

    {
        shots::StillScene scene(0.82);
        scene.engine->setEffect(GlowEffect::breathe);
        MainWindow main(scene);
        ok &= save(main.window, out + "/main-space-black.png");
        // The same window is saved again after its finish, effect and driver level change. save
        // hid it, and the next grab shows it again.
        scene.finish->set(LidFinish::silver);
        scene.engine->setEffect(GlowEffect::steady);
        scene.driver->level_ = 1.0;
        ok &= save(main.window, out + "/main-silver.png");
    }
    {
        shots::StillScene scene(0.64);
        scene.engine->setEffect(GlowEffect::music);
        MainWindow main(scene);
        main.view->musicPanel()->setStatus(MusicStatus::listening(true), 0.042);
        ok &= save(main.window, out + "/main-music.png");
    }
    {
        shots::StillScene scene(0.9);
        scene.agents.tools_ = sampleTools();
        scene.engine->setEffect(GlowEffect::agents);
        scene.engine->setAgentActivity(AgentActivity::working);
        MainWindow main(scene);
        ok &= save(main.window, out + "/main-agents.png");

        // Built on the same scene as the main window above, so it lists the same sample tools.
        AgentSettings settings(scene.agents, *scene.bridge, scene.store);
        settings.setAutoFillBackground(true);
        // The size hint counts each wrapped paragraph as one line.
        settings.resize(520, settings.sizeHint().height() + 44);
        scene.engine->setEffect(GlowEffect::breathe);
        ok &= save(settings, out + "/agents-settings.png");
    }
    {
        shots::StillScene scene(0.75);
        scene.engine->setEffect(GlowEffect::candle);
        QWidget window;
        window.setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* panel = new MenuBarPanel(*scene.bridge, *scene.finish, {}, &window);
        layout->addWidget(panel);
        ok &= save(window, out + "/tray-panel.png");
        // The ring of the control that Tab reached.
        window.show();
        // The window is made active so that the Tab-reason focus actually lands and its ring is
        // painted.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        panel->picker()->tiles()[2]->setFocus(Qt::TabFocusReason);
        ok &= save(window, out + "/tray-panel-focus.png");
    }
    {
        shots::StillScene scene(0.75);
        AppWindows windows(*scene.bridge, *scene.finish, scene.agents, scene.store,
                           {.trayAvailable = [] { return true; }});
        windows.launch(AppWindows::Launch::quiet);
        // trayMenu can return null, in which case no tray-menu picture is made.
        if (QMenu* menu = windows.trayMenu()) {
            ok &= grab(*menu, out + "/tray-menu.png");
            // grab leaves the menu shown, so it is hidden by hand.
            menu->hide();
        }
    }
    {
        shots::StillScene scene(0.8);
        // Set before the settings window is built, so the Agents tab lists these tools.
        scene.agents.tools_ = sampleTools();
        SettingsWindow settings(scene);
        QWidget& window = settings.window;
        SettingsView* view = settings.view;
        MemoryLedLights& leds = *settings.leds;
        settings.presence.choose(PresenceChoice::menuBar);
        // One file per tab, named from toString(tab).
        for (SettingsTab tab : settings_tab::allCases) {
            view->setTab(tab);
            ok &= save(window, out + "/settings-" + paint::qs(toString(tab)) + ".png");
        }
        view->setTab(SettingsTab::general);
        // Shown here because savePart grabs an already-shown window and does not show it itself.
        window.show();
        GeneralSettings& general = *view->general();
        ok &= savePart(window, *general.logoSection(), general.lightPicker(),
                       out + "/light-picker.png");
        // Injects a refusal for the logo LED, then pictures the same section again with the
        // failure on it.
        leds.fault("tpacpi::lid_logo_dot",
                   "The system refused to set tpacpi::lid_logo_dot: "
                   "Session is not in foreground, refusing.");
        ok &= savePart(window, *general.logoSection(), nullptr, out + "/light-refused.png");
        window.hide();

        // No openUrl callback, so the buttons would open nothing; only the dialog's look is
        // needed.
        UpdateDialog dialog({"Lumelo", "0.1.0", "7", "quarnfield.com", ""}, {});
        // An available outcome, so Download and Release Notes are visible and the close button
        // reads Later.
        dialog.setCheck({UpdateCheck::Outcome::available,
                         {"0.2.0", "https://quarnfield.com/apps/lumelo/release-notes",
                          "https://quarnfield.com/apps/lumelo"},
                         {}});
        ok &= save(dialog, out + "/update-available.png");
    }
    {
        HeldSender sender;
        FeedbackWindow feedbackWindow(sender, QStringLiteral("0.1.0"));
        feedbackWindow.show();
        QWidget& window = *feedbackWindow.window();
        FeedbackView& view = *feedbackWindow.view();
        ok &= grab(window, out + "/feedback-empty.png");
        view.editor()->setPlainText(QStringLiteral(
            "The candle effect stutters for a moment every few seconds when music is playing in "
            "another app."));
        view.emailField()->setText(QStringLiteral("ada@example.com"));
        // Send hands the message to HeldSender, which holds the callback, so the window is
        // pictured mid-send.
        view.sendButton()->click();
        ok &= grab(window, out + "/feedback-sending.png");
        // Finishing with a network error moves the window to its error state.
        sender.pending(
            feedback::FeedbackError::network("quarnfield.com", "Host quarnfield.com not found"));
        ok &= grab(window, out + "/feedback-error.png");
        // The second click replaces the held callback before it is called with no error, which
        // gives the sent state.
        view.sendButton()->click();
        sender.pending(std::nullopt);
        ok &= grab(window, out + "/feedback-sent.png");
    }
    // Exits with 1 if any picture failed to save.
    return ok ? 0 : 1;
}
