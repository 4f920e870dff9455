#include "ui/windows/AppWindows.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/controls/Paint.h"
#include "ui/windows/MainView.h"
#include "ui/windows/MenuBarPanel.h"
#include "ui/windows/Presence.h"
#include "ui/windows/TrayIcon.h"

namespace lumelo {

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, paint::rgb(0.05, 0.05, 0.08));
    p.setColor(QPalette::WindowText, paint::primary());
    p.setColor(QPalette::Base, paint::rgb(0.1, 0.1, 0.12));
    p.setColor(QPalette::AlternateBase, paint::rgb(0.14, 0.14, 0.16));
    p.setColor(QPalette::Text, paint::primary());
    p.setColor(QPalette::Button, paint::rgb(0.2, 0.2, 0.23));
    p.setColor(QPalette::ButtonText, paint::primary());
    p.setColor(QPalette::Highlight, paint::rgb(0.25, 0.5, 1.0));
    p.setColor(QPalette::HighlightedText, paint::primary());
    p.setColor(QPalette::ToolTipBase, paint::rgb(0.16, 0.16, 0.18));
    p.setColor(QPalette::ToolTipText, paint::primary());
    p.setColor(QPalette::PlaceholderText, paint::tertiary());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, paint::tertiary());
    p.setColor(QPalette::Disabled, QPalette::Text, paint::tertiary());
    return p;
}

AppWindows::AppWindows(EngineBridge& engine, FinishSetting& finish, AgentsSource& agents,
                       SettingsStore& defaults, Actions actions, QObject* parent)
    : QObject(parent),
      engine_(engine),
      finish_(finish),
      agents_(agents),
      defaults_(defaults),
      actions_(std::move(actions)) {}

AppWindows::~AppWindows() {
    delete panelWindow_;
    delete mainWindow_;
}

void AppWindows::launch(bool plainLaunch) {
    const bool wantsIcon = showsMenuBarIcon(defaults_);
    if (wantsIcon && TrayIcon::hostAvailable()) {
        tray_ = new TrayIcon(
            engine_, [this](QPoint anchor, QRect area) { openPanel(anchor, area); }, this);
        tray_->setPresent(true);
    }
    if (plainLaunch && !tray_) {
        showMainWindow();
    }
}

void AppWindows::ensureMainWindow() {
    if (mainWindow_) {
        return;
    }
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Lumelo"));
    window->setObjectName(QStringLiteral("main"));
    window->setPalette(darkPalette());
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    mainView_ = new MainView(engine_, finish_, agents_, actions_.openSettings, window);
    layout->addWidget(mainView_);
    connect(mainView_, &MainView::musicShown, this, &AppWindows::musicShown);
    // Closing the window hides it; the application keeps running in the tray.
    applyPresence(*window, presenceChoice(defaults_));
    mainWindow_ = window;
}

void AppWindows::showMainWindow() {
    ensureMainWindow();
    if (!mainWindow_->isVisible()) {
        // Opens centred on the screen under the pointer.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            mainWindow_->move(area.center() - QPoint(mainWindow_->sizeHint().width() / 2,
                                                     mainWindow_->sizeHint().height() / 2));
        }
    }
    mainWindow_->show();
    mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    mainWindow_->raise();
    mainWindow_->activateWindow();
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
    actions.openSettings = actions_.openSettings;
    actions.quit = actions_.quit;
    auto* window = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setPalette(darkPalette());
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    panel_ = new MenuBarPanel(engine_, finish_, std::move(actions), window);
    layout->addWidget(panel_);
    panelWindow_ = window;
}

void AppWindows::openPanel(QPoint anchor, QRect iconArea) {
    ensurePanel();
    panelWindow_->adjustSize();
    const QSize size = panelWindow_->sizeHint();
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
