#include "ui/windows/FeedbackWindow.h"

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/windows/AppWindows.h"
#include "ui/windows/FeedbackView.h"
#include "ui/windows/WindowKeys.h"
#include "ui/windows/WindowPlacement.h"

namespace lumelo {

namespace {

// Asks for room for the whole form, not a scroll area's usual share of it.
class FormScroll final : public QScrollArea {
  public:
    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint().expandedTo(widget()->minimumSize()) +
                              QSize(frameWidth() * 2, frameWidth() * 2)
                        : QScrollArea::sizeHint();
    }
};

}  // namespace

FeedbackWindow::FeedbackWindow(feedback::FeedbackSender& sender, const QString& appVersion,
                               std::function<void()> quit, QObject* parent)
    : QObject(parent), sender_(sender), appVersion_(appVersion), quit_(std::move(quit)) {}

FeedbackWindow::~FeedbackWindow() {
    delete window_;
}

QWidget& FeedbackWindow::ensureWindow() {
    if (window_) {
        return *window_;
    }
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Send Feedback"));
    window->setObjectName(QStringLiteral("feedback"));
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The form scrolls in a window made shorter than it.
    auto* scroll = new FormScroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    view_ = new FeedbackView(sender_, appVersion_);
    view_->setAutoFillBackground(false);
    scroll->setWidget(view_);
    // The form's width; a scroll bar, when the window is short, takes from
    // its padding.
    scroll->setMinimumWidth(view_->minimumWidth());
    layout->addWidget(scroll);
    connect(view_, &FeedbackView::dismissRequested, window, &QWidget::close);
    addWindowKeys(*window, quit_, EscapeCloses::yes);
    window_ = window;
    return *window;
}

void FeedbackWindow::show() {
    ensureWindow();
    if (!window_->isVisible()) {
        // A fresh form: ready to type.
        view_->editor()->setFocus();
    }
    present(*window_);
}

}  // namespace lumelo
