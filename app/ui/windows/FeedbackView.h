#pragma once

#include <QWidget>
#include <optional>

#include "lumelo/feedback/FeedbackSender.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lumelo {

class SegmentedPicker;
class Spinner;

// The feedback form: a kind of message, the message, an optional address and
// Send; then a thank-you note, or the error above the buttons with the text
// kept for another try. A build that cannot send shows a link to the web
// site in place of the form. Sending runs asynchronously; the form stays usable.
// Hiding the view (its window closing) resets it to an empty form, and an
// answer to a send from before that is ignored.
class FeedbackView : public QWidget {
    Q_OBJECT
  public:
    // `appVersion` is the version text the note names.
    FeedbackView(feedback::FeedbackSender& sender, const QString& appVersion,
                 QWidget* parent = nullptr);

    // The form's state, for the window and for tests.
    feedback::Category category() const;
    QString message() const;
    QString email() const;
    bool isSending() const { return sending_; }
    bool isSent() const { return sent_; }
    std::optional<QString> error() const { return error_; }

    // Back to the initial state: an empty form, nothing sending, no error.
    void reset();

    // The parts the tests drive.
    SegmentedPicker* picker() const { return picker_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* placeholder() const { return placeholder_; }
    QLineEdit* emailField() const { return email_; }
    QLabel* note() const { return note_; }
    QLabel* errorText() const { return errorText_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QWidget* thanks() const { return thanks_; }
    QLabel* replyLine() const { return replyLine_; }
    QPushButton* doneButton() const { return done_; }
    // In place of the form when this build cannot send.
    QWidget* unavailable() const { return unavailable_; }
    QLabel* websiteLink() const { return websiteLink_; }

  signals:
    // Cancel or Done: the window should close.
    void dismissRequested();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QWidget* buildForm();
    QWidget* buildThanks();
    QWidget* buildUnavailable();
    void send();
    void finish(std::optional<feedback::FeedbackError> error);
    bool canSend() const;
    void refresh();

    feedback::FeedbackSender& sender_;
    QString appVersion_;
    bool sending_ = false;
    bool sent_ = false;
    std::optional<QString> error_;
    // Counts resets: an answer that belongs to an earlier form is dropped.
    int generation_ = 0;

    QWidget* form_ = nullptr;
    QWidget* unavailable_ = nullptr;
    QLabel* websiteLink_ = nullptr;
    SegmentedPicker* picker_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* thanks_ = nullptr;
    QLabel* replyLine_ = nullptr;
    QPushButton* done_ = nullptr;
};

// The message trimmed of white space and line breaks; counts characters as
// people see them (an emoji is one).
int visibleLength(const QString& text);

}  // namespace lumelo
