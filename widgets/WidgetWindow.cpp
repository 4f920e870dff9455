/*
 * Hosts one GlowWidgetView in a frameless, bottom-stacked tool window and turns mouse input on its
 * background into either a drag or an open command. A press records the global cursor and the
 * window position. Movement past the platform's drag distance starts a system move when one is
 * available and otherwise moves the window by hand. A release without a drag sends open. Each move
 * restarts a half-second single-shot timer that saves the position, and the destructor saves any
 * save still pending.
 */
#include "WidgetWindow.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace lumelo {

WidgetWindow::WidgetWindow(WidgetFamily family, WidgetPlacement& placement,
                           std::function<void(const GlowCommand&)> send)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint),
      placement_(placement),
      send_(std::move(send)),
      view_(new GlowWidgetView(family, {}, this)) {
    setWindowTitle(QStringLiteral("Lumelo"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The window takes the view's size, which the view fixed from its family.
    setFixedSize(view_->size());
    // The view gets its own copy of the callback, so button commands go to the same sender as the
    // open click.
    view_->onCommand = send_;
    if (auto saved = placement_.position(family)) {
        // The saved position is applied while the window is hidden, and moveEvent ignores moves
        // before the window is shown, so restoring a position does not save it again.
        move(saved->x, saved->y);
    }
    saveSoon_.setSingleShot(true);
    saveSoon_.setInterval(500);
    connect(&saveSoon_, &QTimer::timeout, this, &WidgetWindow::savePosition);
}

WidgetWindow::~WidgetWindow() {
    if (saveSoon_.isActive()) {
        savePosition();
    }
}

void WidgetWindow::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a press; the other buttons are ignored.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    pressed_ = true;
    dragging_ = false;
    pressGlobal_ = event->globalPosition().toPoint();
    pressWindow_ = pos();
}

void WidgetWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        return;
    }
    const QPoint moved = event->globalPosition().toPoint() - pressGlobal_;
    // Below the threshold, the press still counts as a click.
    if (!dragging_ && moved.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    if (!dragging_) {
        dragging_ = true;
        // The window manager moves the window where it can (and must, on
        // Wayland); the release then goes to it, not to us.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            // Clearing pressed_ stops manual moves and the open click while the window manager
            // drives the drag.
            pressed_ = false;
            return;
        }
    }
    // Fallback: the window follows the cursor's offset from the press point. A press with the
    // window at (100,50) followed by a 30-pixel move to the right puts it at (130,50).
    move(pressWindow_ + moved);
}

void WidgetWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    pressed_ = false;
    // A release outside the window does not open, and neither does one that ends a manual drag.
    if (!dragging_ && rect().contains(event->position().toPoint()) && send_) {
        send_(GlowCommand::open());
    }
    dragging_ = false;
}

void WidgetWindow::moveEvent(QMoveEvent*) {
    if (isVisible()) {
        // Restarting the timer on every move means a drag saves once, 500 ms after its last move.
        saveSoon_.start();
    }
}

void WidgetWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    QCoreApplication::quit();
}

void WidgetWindow::savePosition() {
    // The position is saved under the view's family, the one the window was built with.
    placement_.setPosition(view_->family(), {x(), y()});
}

}  // namespace lumelo
