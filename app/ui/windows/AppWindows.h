#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "SettingsTab.h"
#include "lumelo/platform/SoundSettings.h"
#include "lumelo/storage/SettingsStore.h"
#include "ui/controls/Paint.h"

#include <QWidget>

class QMenu;

namespace lumelo {

class AgentsFeed;
class EngineBridge;
class FinishSetting;
class MainView;
class MenuBarPanel;
class SettingsView;
class AppPresence;
class LoginService;
class UpdateDialog;
class Updater;
struct UpdateCheck;
class LightChooser;
class TrayIcon;
class AgentAttention;

// The application's windows and tray icon: the main window (created on first
// use), the tray panel and the icon that opens it.
class AppWindows : public QObject {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> quit;
        // Opens an address in the browser.
        std::function<void(const QUrl&)> openUrl;
        // Opens the feedback window; empty while there is none.
        std::function<void()> openFeedback;
        // Whether the desktop shows tray icons; empty: ask Qt.
        std::function<bool()> trayAvailable;
        // For the settings; each may be missing (its rows are left out).
        LoginService* login = nullptr;
        Updater* updater = nullptr;
        LightChooser* light = nullptr;
        std::optional<ExternalProgram> soundSettings;
        std::function<void(const ExternalProgram&)> launch;
        // Shows a desktop notification in place of the last one; empty: none.
        std::function<void(const QString& summary, const QString& body)> notify;
    };
    AppWindows(EngineBridge& engine, FinishSetting& finish, AgentsFeed& agents,
               SettingsStore& defaults, Actions actions, QObject* parent = nullptr);
    ~AppWindows() override;

    // How the application was started: plainly (the user asked for it), or
    // quietly (for a command, a URL or at login).
    enum class Launch { quiet, plain };
    // At launch: apply the presence, show the tray icon when it is wanted and
    // a tray can show it; with no icon shown, a plain launch opens the main
    // window so the application stays in reach.
    void launch(Launch how);
    // Shows or hides the tray icon and moves the windows into or out of the
    // taskbar as the presence says; runs on every change of the choice.
    void syncPresence();

    // The desktop's tray came or went (`trayAvailable` tells which): the icon
    // follows, and the windows leave or join the taskbar.
    void trayHostChanged();
    // Another tray took over: the icon registers with it.
    void trayHostReplaced();

    // Takes `window` (made elsewhere, such as the feedback window) into the
    // presence: in or out of the taskbar with the others, and kept in reach
    // when it closes.
    void adoptWindow(QWidget& window);

    // Tells what a check for updates found, in the update window.
    void showUpdateCheck(const UpdateCheck& check);

    // Draws the windows in `scheme` from now on, the open ones at once.
    void setColorScheme(paint::Scheme scheme);

    // Shows, raises and activates the main window.
    void showMainWindow();
    // Shows the settings window on `tab` (the tab last shown when empty),
    // raised and active even when Lumelo lives in the tray only.
    void openSettings(std::optional<SettingsTab> tab = std::nullopt);
    // Opens the tray panel beside `iconArea` (or at `anchor` when the area is unknown).
    void openPanel(QPoint anchor, QRect iconArea);

    QWidget* mainWindow() const { return mainWindow_; }
    MainView* mainView() const { return mainView_; }
    QWidget* panelWindow() const { return panelWindow_; }
    MenuBarPanel* panel() const { return panel_; }
    TrayIcon* tray() const { return tray_; }
    // The tray icon's right-click menu: Open Lumelo, the light on or off, the
    // effects; About, the web site, release notes; Settings and Quit. Empty
    // until the icon exists.
    QMenu* trayMenu() const { return trayMenu_.get(); }
    QWidget* settingsWindow() const { return settingsWindow_; }
    SettingsView* settingsView() const { return settingsView_; }
    AppPresence& presence() const { return *presence_; }
    AgentAttention& agentAttention() const { return *attention_; }
    UpdateDialog* updateDialog() const { return updateDialog_; }

  signals:
    // The main window's music panel came into view.
    void musicShown();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The windows made so far.
    std::vector<QWidget*> windows() const;

    // Settings that fail to save are shown in the main window and the tray
    // tooltip until a save works again.
    void showSaveProblem();
    int saveProblemObserver_ = 0;

    void ensureMainWindow();
    void ensurePanel();
    void ensureSettingsWindow();
    void buildTrayMenu();

    EngineBridge& engine_;
    FinishSetting& finish_;
    AgentsFeed& agents_;
    SettingsStore& defaults_;
    Actions actions_;
    QPointer<QWidget> mainWindow_;
    MainView* mainView_ = nullptr;
    QPointer<QWidget> panelWindow_;
    MenuBarPanel* panel_ = nullptr;
    TrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    QPointer<QWidget> settingsWindow_;
    SettingsView* settingsView_ = nullptr;
    AppPresence* presence_;
    AgentAttention* attention_;
    UpdateDialog* updateDialog_ = nullptr;  // owned
    QPointer<QWidget> adopted_;
};

}  // namespace lumelo
