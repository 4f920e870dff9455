/*
 * Gives a window its shortcuts: each QShortcut is a child of the window, so it is deleted with the
 * window and fires only while that window is active.
 */
#include "ui/windows/WindowKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace lumelo {

void addWindowKeys(QWidget& window, std::function<void()> quit, EscapeCloses escape) {
    // Captures the window by reference, which holds because each connection's context is the
    // window itself.
    auto close = [&window] { window.close(); };
    QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), &window),
                     &QShortcut::activated, &window, close);
    if (escape == EscapeCloses::yes) {
        QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), &window),
                         &QShortcut::activated, &window, close);
    }
    // An empty `quit` adds no Ctrl+Q shortcut at all, so the key does nothing in that window.
    if (quit) {
        QObject::connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window),
                         &QShortcut::activated, &window, std::move(quit));
    }
}

}  // namespace lumelo
