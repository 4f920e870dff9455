#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "lumelo/storage/SettingsStore.h"

#include <QWidget>

namespace lumelo {

class AgentsSource;
class EngineBridge;
class FinishSetting;
class MainView;
class MenuBarPanel;
class TrayIcon;

// The application's windows and tray icon: the main window (created on first
// use), the tray panel and the icon that opens it.
class AppWindows : public QObject {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> quit;
        std::function<void()> openSettings;  // empty while there is no settings window
    };
    AppWindows(EngineBridge& engine, FinishSetting& finish, AgentsSource& agents,
               SettingsStore& defaults, Actions actions, QObject* parent = nullptr);
    ~AppWindows() override;

    // At launch: apply the presence, show the tray icon when it is wanted and
    // a tray can show it; with no icon shown, `plainLaunch` opens the main
    // window so the application stays in reach.
    void launch(bool plainLaunch);

    // Shows, raises and activates the main window.
    void showMainWindow();
    // Opens the tray panel beside `iconArea` (or at `anchor` when the area is unknown).
    void openPanel(QPoint anchor, QRect iconArea);

    QWidget* mainWindow() const { return mainWindow_; }
    MainView* mainView() const { return mainView_; }
    QWidget* panelWindow() const { return panelWindow_; }
    MenuBarPanel* panel() const { return panel_; }
    TrayIcon* tray() const { return tray_; }

  signals:
    // The main window's music panel came into view.
    void musicShown();

  private:
    void ensureMainWindow();
    void ensurePanel();

    EngineBridge& engine_;
    FinishSetting& finish_;
    AgentsSource& agents_;
    SettingsStore& defaults_;
    Actions actions_;
    QPointer<QWidget> mainWindow_;
    MainView* mainView_ = nullptr;
    QPointer<QWidget> panelWindow_;
    MenuBarPanel* panel_ = nullptr;
    TrayIcon* tray_ = nullptr;
};

// A dark palette for the application's windows.
QPalette darkPalette();

}  // namespace lumelo
