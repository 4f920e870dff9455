/*
 * Owns the application's top-level windows and the tray icon with its menu, and keeps them in step
 * with the presence choice. The main, settings and update windows and the tray panel are made on
 * first use by the ensure methods; the main and settings windows are rebuilt by setColorScheme,
 * and the panel is deleted there to be made again on next use. AppPresence decides whether a tray
 * icon shows and whether the windows appear in the taskbar, and syncPresence applies that to the
 * tray and to every window that windows() lists. An event filter on those windows keeps the
 * application reachable when no tray icon shows. Save problems reported by the store are pushed to
 * the main view and the tray.
 */
#include "ui/windows/AppWindows.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "AppLinks.h"
#include "ui/adapters/EngineBridge.h"
#include "ui/controls/Paint.h"
#include "ui/settings/AppIconImage.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/UpdateDialog.h"
#include "ui/windows/AgentAttention.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MenuBarPanel.h"
#include "ui/windows/Presence.h"
#include "ui/windows/TrayIcon.h"
#include "ui/windows/WindowKeys.h"
#include "ui/windows/WindowPlacement.h"

namespace lumelo {

AppWindows::AppWindows(EngineBridge& engine, FinishSetting& finish, AgentsFeed& agents,
                       SettingsStore& defaults, Actions actions, QObject* parent)
    : QObject(parent),
      engine_(engine),
      finish_(finish),
      agents_(agents),
      defaults_(defaults),
      actions_(std::move(actions)) {
    // The observer id is kept so the destructor can remove this callback from the store.
    saveProblemObserver_ = defaults_.observeSaveProblem([this] { showSaveProblem(); });
    // With no trayAvailable action given, the tray icon class is asked whether a tray host exists.
    auto trayAvailable =
        actions_.trayAvailable ? actions_.trayAvailable : [] { return TrayIcon::hostAvailable(); };
    presence_ = new AppPresence(defaults_, trayAvailable, this);
    attention_ = new AgentAttention(agents_, defaults_, actions_.notify, this);
    // The tray may not exist yet; syncPresence copies the current lines in when it makes the icon.
    connect(attention_, &AgentAttention::linesChanged, this, [this] {
        if (tray_) {
            tray_->setAttention(attention_->lines());
        }
    });
    connect(presence_, &AppPresence::changed, this, [this](PresenceChoice choice) {
        syncPresence();
        // The settings window stays in front while the windows leave the taskbar.
        if (choice == PresenceChoice::menuBar && settingsWindow_ && settingsWindow_->isVisible()) {
            present(*settingsWindow_);
        }
    });
}

// Pushes the store's current problem text to whichever of the main view and tray exist; it runs
// again when either is made, so a new one starts with the current text.
void AppWindows::showSaveProblem() {
    const QString problem = QString::fromStdString(defaults_.saveProblem());
    if (mainView_) {
        mainView_->setSaveProblem(problem);
    }
    if (tray_) {
        tray_->setProblem(problem);
    }
}

// The windows have no parent, so they are deleted here; presence_ and attention_ are children of
// this object and go with it. The menu is a member destroyed after this body runs, so the tray
// that shows it goes first.
AppWindows::~AppWindows() {
    defaults_.unobserveSaveProblem(saveProblemObserver_);
    delete tray_;  // before the menu it shows
    delete updateDialog_;
    delete settingsWindow_;
    delete panelWindow_;
    delete mainWindow_;
}

// A quiet launch shows no window; a plain one shows the main window only when no tray icon is
// present to reach the application by.
void AppWindows::launch(Launch how) {
    syncPresence();
    if (how == Launch::plain && !(tray_ && tray_->isPresent())) {
        showMainWindow();
    }
}

// The tray icon is made once and then kept; later changes only show or hide it. On creation it
// gets its menu, the current attention lines and the current save problem.
void AppWindows::syncPresence() {
    const bool icon = presence_->showsTrayIcon();
    if (icon && !tray_) {
        tray_ = new TrayIcon(
            engine_, [this](QPoint anchor, QRect area) { openPanel(anchor, area); }, this);
        buildTrayMenu();
        tray_->setMenu(trayMenu_.get());
        tray_->setAttention(attention_->lines());
        showSaveProblem();
    }
    if (tray_) {
        tray_->setPresent(icon);
    }
    const bool inTaskbar = presence_->showsInTaskbar();
    for (QWidget* window : windows()) {
        applyPresence(*window, inTaskbar);
    }
}

// Lists the main, settings, update and adopted windows that exist, in that order; the tray panel
// is not among them, so it takes no taskbar presence and is not checked when a window closes.
std::vector<QWidget*> AppWindows::windows() const {
    std::vector<QWidget*> out;
    for (QWidget* window : {mainWindow_.data(), settingsWindow_.data(),
                            static_cast<QWidget*>(updateDialog_), adopted_.data()}) {
        if (window) {
            out.push_back(window);
        }
    }
    return out;
}

// The filter is installed only when a new window is adopted; adopting the same window again only
// reapplies the taskbar presence.
void AppWindows::adoptWindow(QWidget& window) {
    if (adopted_ != &window) {
        adopted_ = &window;
        window.installEventFilter(this);
    }
    applyPresence(window, presence_->showsInTaskbar());
}

bool AppWindows::eventFilter(QObject* watched, QEvent* event) {
    // Only close events matter, and only while no tray icon shows; returning false lets every
    // other event through unchanged.
    if (event->type() != QEvent::Close || presence_->showsTrayIcon()) {
        return false;
    }
    // With no tray icon, the taskbar is the only way back to Lumelo: the
    // main window closes into it, and a window that closes last leaves the
    // main window there.
    if (watched == mainWindow_) {
        // The main window's close is refused and it is minimised instead, so it stays in the
        // taskbar.
        event->ignore();
        mainWindow_->showMinimized();
        return true;
    }
    // Any other window closes normally; the check waits one turn of the event loop so the closing
    // window is already hidden when visibility is counted, and if nothing is visible the main
    // window is made if needed and left minimised.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* window : windows()) {
            if (window->isVisible()) {
                return;
            }
        }
        ensureMainWindow();
        mainWindow_->showMinimized();
    });
    return false;
}

void AppWindows::setColorScheme(paint::Scheme scheme) {
    paint::applyScheme(scheme);
    // The views take their colours when they are made: the open windows are
    // made again where they were, the closed ones when they next open.
    struct Shown {
        bool visible, minimized;
        QRect geometry;
    };
    // Records visibility, minimised state and geometry, then deletes the window; the QPointer
    // members become null on their own, while mainView_ and settingsView_ are plain pointers into
    // the deleted windows and are cleared by hand.
    auto forget = [](QWidget* window) {
        const Shown shown{window && window->isVisible(),
                          window && (window->windowState() & Qt::WindowMinimized),
                          window ? window->geometry() : QRect()};
        delete window;
        return shown;
    };
    auto reopen = [](QWidget& window, const Shown& shown) {
        keepPlace(window, shown.geometry);
        if (shown.minimized) {
            window.showMinimized();
        } else {
            window.show();
        }
    };
    const Shown main = forget(mainWindow_);
    mainView_ = nullptr;
    const Shown settings = forget(settingsWindow_);
    settingsView_ = nullptr;
    delete panelWindow_;
    panel_ = nullptr;
    // A visible update dialog is kept as it is; a hidden one is dropped and made again by the next
    // showUpdateCheck.
    if (updateDialog_ && !updateDialog_->isVisible()) {
        delete updateDialog_;
        updateDialog_ = nullptr;
    }
    // Only windows that were visible are made again at once, in their old place and minimised
    // state; the others wait for their next ensure call.
    if (main.visible) {
        ensureMainWindow();
        reopen(*mainWindow_, main);
    }
    if (settings.visible) {
        ensureSettingsWindow();
        // The new settings view opens on the stored tab, since the old view's tab went with it.
        settingsView_->setTab(settings_tab::load(defaults_));
        reopen(*settingsWindow_, settings);
    }
}

void AppWindows::trayHostChanged() {
    syncPresence();
    // The presence is synced before it announces the change, so listeners see the icon and windows
    // already updated.
    presence_->announceTrayChange();
}

void AppWindows::trayHostReplaced() {
    if (tray_) {
        tray_->registerAgain();
    }
}

void AppWindows::buildTrayMenu() {
    trayMenu_ = std::make_unique<QMenu>();
    const auto& build = buildinfo::buildSettings();
    const QString name = QString::fromStdString(buildinfo::appName(build));
    // Returns a click handler with the address parsed once, here; the handler does nothing when no
    // openUrl action was given.
    auto open = [this](const std::string& address) {
        return [this, url = QUrl(QString::fromStdString(address))] {
            if (actions_.openUrl) {
                actions_.openUrl(url);
            }
        };
    };
    // The light first: the window, on or off, and the effect.
    trayMenu_->addAction(QStringLiteral("Open ") + name, this, [this] { showMainWindow(); });
    QAction* power = trayMenu_->addAction(QString(), this, [this] {
        GlowEngine& light = engine_.engine();
        light.setOn(!light.isOn().get());
    });
    QMenu* effects = trayMenu_->addMenu(QStringLiteral("Effect"));
    // The group makes the effect items exclusive, and each item's data holds its effect as an int
    // so sync can tick the one matching the engine.
    auto* choices = new QActionGroup(effects);
    for (const auto& row : glow_effect::rows) {
        QAction* choice = effects->addAction(
            paint::qs(row.title), this, [this, e = row.effect] { engine_.engine().setEffect(e); });
        choice->setCheckable(true);
        choice->setData(int(row.effect));
        choices->addAction(choice);
    }
    // Sets the power item's text and ticks the current effect; it runs on each on/off or effect
    // change and once now for the first state. The menu is the connections' context, so they end
    // when the menu is destroyed.
    auto sync = [this, power, choices] {
        const GlowEngine& light = engine_.engine();
        power->setText(light.isOn().get() ? QStringLiteral("Turn Logo Off")
                                          : QStringLiteral("Turn Logo On"));
        for (QAction* choice : choices->actions()) {
            choice->setChecked(choice->data().toInt() == int(light.effect().get()));
        }
    };
    connect(&engine_, &EngineBridge::isOnChanged, trayMenu_.get(), sync);
    connect(&engine_, &EngineBridge::effectChanged, trayMenu_.get(), sync);
    sync();
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("About ") + name, this,
                         [this] { openSettings(SettingsTab::about); });
    trayMenu_->addAction(name + QStringLiteral(" Website"), this, open(app_links::website(build)));
    trayMenu_->addAction(QStringLiteral("Release Notes"), this,
                         open(app_links::releaseNotes(build)));
    trayMenu_->addSeparator();
    trayMenu_->addAction(QStringLiteral("Settings…"), this, [this] { openSettings(); });
    trayMenu_->addAction(QStringLiteral("Quit"), this, [this] {
        if (actions_.quit) {
            actions_.quit();
        }
    });
}

// The dialog is made once and then reused for every check; its event filter lets closing it as the
// last window leave the main window minimised.
void AppWindows::showUpdateCheck(const UpdateCheck& check) {
    if (!updateDialog_) {
        updateDialog_ = new UpdateDialog(buildinfo::buildSettings(), actions_.openUrl);
        // A dialog: Escape closes it already.
        addWindowKeys(*updateDialog_, actions_.quit, EscapeCloses::no);
        applyPresence(*updateDialog_, presence_->showsInTaskbar());
        updateDialog_->installEventFilter(this);
    }
    updateDialog_->setCheck(check);
    present(*updateDialog_);
}

void AppWindows::ensureMainWindow() {
    if (mainWindow_) {
        return;
    }
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Lumelo"));
    window->setObjectName(QStringLiteral("main"));
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view's settings callback opens the settings window on the tab it names, or on the stored
    // tab when it gives none.
    mainView_ = new MainView(
        engine_, finish_, agents_, [this](std::optional<SettingsTab> tab) { openSettings(tab); },
        window);
    layout->addWidget(mainView_);
    connect(mainView_, &MainView::musicShown, this, &AppWindows::musicShown);
    addWindowKeys(*window, actions_.quit, EscapeCloses::no);
    // mainView_ is already set here, so the new view starts with the current save problem.
    showSaveProblem();
    // Closing the window hides it while the tray icon is there to bring it
    // back, and minimises it otherwise.
    applyPresence(*window, presence_->showsInTaskbar());
    window->installEventFilter(this);
    // The QPointer is assigned last, so the early return above only skips a window that was fully
    // built.
    mainWindow_ = window;
}

void AppWindows::showMainWindow() {
    ensureMainWindow();
    present(*mainWindow_);
}

void AppWindows::ensureSettingsWindow() {
    if (settingsWindow_) {
        return;
    }
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("settings"));
    window->setWindowIcon(appIcon());
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    settingsView_ = new SettingsView({.engine = engine_,
                                      .finish = finish_,
                                      .agents = agents_,
                                      .defaults = defaults_,
                                      .openUrl = actions_.openUrl,
                                      .openFeedback = actions_.openFeedback,
                                      .presence = presence_,
                                      .login = actions_.login,
                                      .updater = actions_.updater,
                                      .light = actions_.light,
                                      .soundSettings = actions_.soundSettings,
                                      .launch = actions_.launch},
                                     window);
    layout->addWidget(settingsView_);
    // The window title names the current tab, set now and again on each tab change.
    auto title = [window](SettingsTab tab) {
        window->setWindowTitle(QStringLiteral("Lumelo Settings - ") + tabLabel(tab));
    };
    title(settingsView_->tab());
    connect(settingsView_, &SettingsView::tabChanged, window, title);
    // Unlike the main window, Escape closes the settings window.
    addWindowKeys(*window, actions_.quit, EscapeCloses::yes);
    applyPresence(*window, presence_->showsInTaskbar());
    window->installEventFilter(this);
    settingsWindow_ = window;
}

void AppWindows::openSettings(std::optional<SettingsTab> tab) {
    ensureSettingsWindow();
    // Reopens on the tab stored last, wherever it was chosen.
    settingsView_->setTab(tab.value_or(settings_tab::load(defaults_)));
    // The tray panel popup is hidden before the settings window is presented.
    if (panelWindow_) {
        panelWindow_->hide();
    }
    present(*settingsWindow_);
}

void AppWindows::ensurePanel() {
    if (panelWindow_) {
        return;
    }
    MenuBarPanel::Actions actions;
    actions.openMain = [this] {
        if (panelWindow_) {
            panelWindow_->hide();
        }
        showMainWindow();
    };
    actions.openSettings = [this](std::optional<SettingsTab> tab) { openSettings(tab); };
    actions.quit = actions_.quit;
    // A frameless popup with a translucent background; the fixed size constraint makes the window
    // take the panel's size hint.
    auto* window = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    panel_ = new MenuBarPanel(engine_, finish_, std::move(actions), window);
    layout->addWidget(panel_);
    // A popup: Escape closes it already.
    addWindowKeys(*window, actions_.quit, EscapeCloses::no);
    panelWindow_ = window;
}

void AppWindows::openPanel(QPoint anchor, QRect iconArea) {
    ensurePanel();
    // The size is taken after adjustSize so the placement below uses the panel's current contents.
    panelWindow_->adjustSize();
    const QSize size = panelWindow_->sizeHint();
    // Falls back to the primary screen, and with no screen at all uses the panel's own rectangle
    // at the anchor as the area.
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, size);
    // Below the icon when it sits in the upper half of the screen, above it
    // otherwise; centred on it and kept on screen.
    const QRect icon = iconArea.isValid() ? iconArea : QRect(anchor, QSize(1, 1));
    QPoint at(icon.center().x() - size.width() / 2, icon.bottom() + 6);
    if (icon.center().y() > area.center().y()) {
        at.setY(icon.top() - 6 - size.height());
    }
    // In the same example, x is clamped between 4 and 1919 - 4 - 300 = 1615, so it becomes 4. The
    // std::max keeps the upper bound no lower than the lower one when the panel is wider or taller
    // than the area, which std::clamp requires.
    at.setX(std::clamp(at.x(), area.left() + 4,
                       std::max(area.left() + 4, area.right() - 4 - size.width())));
    at.setY(std::clamp(at.y(), area.top() + 4,
                       std::max(area.top() + 4, area.bottom() - 4 - size.height())));
    panelWindow_->move(at);
    panelWindow_->show();
    panelWindow_->raise();
    panelWindow_->activateWindow();
}

}  // namespace lumelo
