#include "ui/windows/FeedbackWindow.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include "ui/windows/AppWindows.h"
#include "ui/windows/FeedbackView.h"
#include "ui/windows/WindowKeys.h"

namespace lumelo {

FeedbackWindow::FeedbackWindow(feedback::FeedbackSender& sender, const QString& appVersion,
                               std::function<void()> quit, QObject* parent)
    : QObject(parent), sender_(sender), appVersion_(appVersion), quit_(std::move(quit)) {}

FeedbackWindow::~FeedbackWindow() {
    delete window_;
}

void FeedbackWindow::ensureWindow() {
    if (window_) {
        return;
    }
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Send Feedback"));
    window->setObjectName(QStringLiteral("feedback"));
    window->setPalette(darkPalette());
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new FeedbackView(sender_, appVersion_, window);
    layout->addWidget(view_);
    connect(view_, &FeedbackView::dismissRequested, window, &QWidget::close);
    addWindowKeys(*window, quit_, EscapeCloses::yes);
    window_ = window;
}

void FeedbackWindow::show() {
    ensureWindow();
    if (!window_->isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QSize size = window_->sizeHint();
            window_->move(screen->availableGeometry().center() -
                          QPoint(size.width() / 2, size.height() / 2));
        }
        // A fresh form: ready to type.
        view_->editor()->setFocus();
    }
    window_->show();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->raise();
    window_->activateWindow();
}

}  // namespace lumelo
