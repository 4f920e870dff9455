#include "ui/windows/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lumelo {

namespace {

// What a window manager's frame usually takes: a title bar and thin borders.
constexpr int kFrameWidth = 16, kFrameHeight = 48;
constexpr const char* kPlaced = "lumeloPlaced";

}  // namespace

void placeOnScreen(QWidget& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QSize room = (area.size() - QSize(kFrameWidth, kFrameHeight)).expandedTo(QSize(1, 1));
    window.setMinimumSize(
        window.minimumSizeHint().expandedTo(window.minimumSize()).boundedTo(room));
    // The size the user gave it stays for the next opening.
    if (!window.property(kPlaced).toBool()) {
        window.resize(window.sizeHint().boundedTo(room).expandedTo(window.minimumSize()));
        window.setProperty(kPlaced, true);
    }
    const QSize size = window.size().boundedTo(room);
    window.resize(size);
    window.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

void keepPlace(QWidget& window, const QRect& geometry) {
    window.setProperty(kPlaced, true);
    window.setGeometry(geometry);
}

void present(QWidget& window) {
    if (!window.isVisible()) {
        placeOnScreen(window);
    }
    window.show();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

}  // namespace lumelo
