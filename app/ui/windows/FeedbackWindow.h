#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "lumelo/feedback/FeedbackSender.h"

namespace lumelo {

class FeedbackView;

// The "Send Feedback" window: made on first use and kept; showing it again
// while it is open raises it, so there is only ever one. It opens centred
// and closing it resets the form.
class FeedbackWindow : public QObject {
    Q_OBJECT
  public:
    // `quit` is the application's quit, for Ctrl+Q; may be empty.
    FeedbackWindow(feedback::FeedbackSender& sender, const QString& appVersion,
                   std::function<void()> quit = {}, QObject* parent = nullptr);
    ~FeedbackWindow() override;

    // Shows, raises and activates the window.
    void show();
    // The window, made when there is none yet.
    QWidget& ensureWindow();

    QWidget* window() const { return window_; }
    FeedbackView* view() const { return view_; }

  private:
    feedback::FeedbackSender& sender_;
    QString appVersion_;
    std::function<void()> quit_;
    QPointer<QWidget> window_;
    FeedbackView* view_ = nullptr;
};

}  // namespace lumelo
