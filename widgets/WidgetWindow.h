#pragma once

#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "GlowWidgetView.h"
#include "WidgetPlacement.h"

namespace lumelo {

// The desktop widget's window: frameless, kept below other windows and out of
// the taskbar and pager where the window manager honours those hints,
// dragged by any point outside the buttons. A click that is not a drag opens
// Lumelo. The window returns to its last position, per size.
class WidgetWindow : public QWidget {
    Q_OBJECT
  public:
    WidgetWindow(WidgetFamily family, WidgetPlacement& placement,
                 std::function<void(const GlowCommand&)> send);
    // Saves a position still waiting to be saved.
    ~WidgetWindow() override;

    GlowWidgetView& view() { return *view_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The widget is the whole program: closing it (from the window manager)
    // ends it, though a tool window would not count as the last window.
    void closeEvent(QCloseEvent* event) override;

  private:
    void savePosition();

    WidgetPlacement& placement_;
    std::function<void(const GlowCommand&)> send_;
    GlowWidgetView* view_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint pressWindow_;
    // Saves the position once a move has settled, not at every step of a drag.
    QTimer saveSoon_;
};

}  // namespace lumelo
