/*
 * Tests the feedback form and its window with a sender that keeps each send's completion uncalled,
 * so a test decides when and how each send ends. The fixture shows the view inside an active
 * window with the editor focused, so simulated Ctrl+Return presses reach it. Cases cover the
 * minimum length counted in visible characters, the placeholder, sending by key or button with no
 * double send, failure and success states, server text shown as plain text, and a build that
 * cannot send. The last test checks that FeedbackWindow reuses one window, clears it on close and
 * ignores an answer to a closed form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Fixture.h"
#include "ui/controls/SegmentedPicker.h"
#include "ui/windows/FeedbackView.h"
#include "ui/windows/FeedbackWindow.h"

namespace lumelo {
namespace {

using feedback::Category;
using feedback::FeedbackError;

// Keeps every send's completion for the test to call.
class FakeSender final : public feedback::FeedbackSender {
  public:
    // One recorded send, with the completion the view passed in.
    struct Sent {
        Category category;
        std::string message;
        std::string email;
        Done done;
    };

    // Set to false to make the sender report a build that cannot send.
    bool configured = true;
    std::vector<Sent> sent;

    bool isConfigured() const override { return configured; }
    void send(Category category, const std::string& message, const std::string& email,
              Done done) override {
        // The completion is stored, not called, so the view stays in its sending state until a
        // test calls it.
        sent.push_back({category, message, email, std::move(done)});
    }
};

class FeedbackForm : public ::testing::Test {
  protected:
    // Key clicks go to the focused widget of the active window; if the window never becomes active
    // the fixture fails instead of the key tests.
    void SetUp() override {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        view.editor()->setFocus();
    }

    void type(const QString& message) { view.editor()->setPlainText(message); }
    bool sendEnabled() const { return view.sendButton()->isEnabled(); }
    void pressCtrlReturn() { QTest::keyClick(view.editor(), Qt::Key_Return, Qt::ControlModifier); }

    FakeSender sender;
    QWidget window;
    // Declared after sender and window, so both exist when the view is built with them.
    FeedbackView view{sender, QStringLiteral("1.2 (7)"), &window};
};

TEST_F(FeedbackForm, SendNeedsThreeVisibleCharactersAfterTrimming) {
    // Counts what a reader sees: two thumbs-up emoji are two characters although each is a
    // surrogate pair, and e plus a combining accent twice is two characters across four code
    // points, so both stay disabled.
    const std::pair<QString, bool> rows[] = {
        {"", false},
        {"ab", false},
        {"  ab \n\n", false},
        {"abc", true},
        {"\n  abc\t\n", true},
        {"\U0001F44D\U0001F44D", false},
        {"a\U0001F44Db", true},
        {"e\u0301e\u0301", false},
    };
    for (const auto& [message, enabled] : rows) {
        SCOPED_TRACE(message.toStdString());
        type(message);
        EXPECT_EQ(sendEnabled(), enabled);
    }
}

// The placeholder follows whether the text is empty, not whether it is blank.
TEST_F(FeedbackForm, BlankTextHidesThePlaceholderButCannotBeSent) {
    EXPECT_TRUE(view.placeholder()->isVisible());
    EXPECT_EQ(view.placeholder()->text(), "What's on your mind?");
    type(" \n ");
    EXPECT_FALSE(view.placeholder()->isVisible());
    EXPECT_FALSE(sendEnabled());
    type("");
    EXPECT_TRUE(view.placeholder()->isVisible());
}

TEST_F(FeedbackForm, CtrlReturnSendsOnlyWhatTheButtonWouldSend) {
    // Two characters, below the minimum, so Ctrl+Return sends nothing.
    type("no");
    pressCtrlReturn();
    EXPECT_TRUE(sender.sent.empty());

    // Index 2 is the feature category, as the assert below shows.
    view.picker()->setSelected(2);
    type("  Add a sunrise effect.\n");
    view.emailField()->setText(" ada@example.com\t");
    pressCtrlReturn();
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].category, Category::feature);
    // The message is trimmed of its leading spaces and trailing newline before it goes out.
    EXPECT_EQ(sender.sent[0].message, "Add a sunrise effect.");
    EXPECT_EQ(sender.sent[0].email, " ada@example.com\t");  // the service trims it

    // While it is on its way, neither the key nor the button sends again.
    EXPECT_TRUE(view.isSending());
    EXPECT_FALSE(sendEnabled());
    pressCtrlReturn();
    view.sendButton()->click();
    EXPECT_EQ(sender.sent.size(), 1u);
}

TEST_F(FeedbackForm, AFailureKeepsTheTextAndShowsTheErrorUntilTheNextAttempt) {
    type("It flickers.");
    view.sendButton()->click();
    EXPECT_TRUE(view.sendButton()->text().isEmpty());  // the spinner stands in for "Send"
    EXPECT_TRUE(view.editor()->isEnabled());
    EXPECT_TRUE(view.emailField()->isEnabled());

    // A 429 answer is shown as the fixed rate-limit wording, not the server's own text.
    sender.sent[0].done(FeedbackError::server(429, "Slow down"));
    EXPECT_FALSE(view.isSending());
    EXPECT_EQ(view.message(), "It flickers.");
    EXPECT_TRUE(view.errorText()->isVisible());
    EXPECT_EQ(view.errorText()->text(), "Too many messages in a row — try again in a few minutes.");
    // Selectable so the user can copy the error.
    EXPECT_TRUE(view.errorText()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(view.sendButton()->text(), "Send");

    // Clicking Send again hides the previous error at once, before any answer arrives.
    type("It flickers at 40 %.");
    view.sendButton()->click();
    EXPECT_FALSE(view.error());
    EXPECT_FALSE(view.errorText()->isVisible());
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[1].message, "It flickers at 40 %.");
}

TEST_F(FeedbackForm, AServersMessageIsShownAsTheTextItIs) {
    type("It flickers.");
    view.sendButton()->click();
    const std::string markup = "<b>Down</b> for <a href='https://elsewhere'>maintenance</a>";
    sender.sent[0].done(FeedbackError::server(500, markup));
    EXPECT_EQ(view.errorText()->text().toStdString(), markup);
    // Tags and the link must show as literal characters.
    EXPECT_EQ(view.errorText()->textFormat(), Qt::PlainText);  // no link, no bold
}

TEST_F(FeedbackForm, SuccessThanksAndOffersAReplyOnlyToARealAddress) {
    // A padded address is trimmed in the reply line; an address of spaces only shows no reply line
    // at all.
    const std::pair<QString, QString> rows[] = {
        {" ada@example.com\t", "I'll reply to ada@example.com."},
        {"   ", ""},
    };
    for (const auto& [email, reply] : rows) {
        SCOPED_TRACE(email.toStdString());
        // Each row starts from a cleared view, since the previous row left it in the sent state.
        view.reset();
        type("Love the candle.");
        view.emailField()->setText(email);
        view.sendButton()->click();
        // No error means the send succeeded.
        sender.sent.back().done(std::nullopt);
        EXPECT_TRUE(view.isSent());
        EXPECT_TRUE(view.thanks()->isVisible());
        EXPECT_FALSE(view.sendButton()->isVisible());
        EXPECT_EQ(view.replyLine()->isVisible(), !reply.isEmpty());
        if (!reply.isEmpty()) {
            EXPECT_EQ(view.replyLine()->text(), reply);
        }
    }
    // Return on the Done button must emit the dismiss signal once.
    QSignalSpy dismissed(&view, &FeedbackView::dismissRequested);
    QTest::keyClick(view.doneButton(), Qt::Key_Return);
    EXPECT_EQ(dismissed.count(), 1);
}

TEST_F(FeedbackForm, TheNoteTellsWhatIsSentOrThatThisBuildCannotSend) {
    EXPECT_EQ(view.note()->text(),
              "Sent with the app's version (1.2 (7)) and your Linux version, nothing else.");
    FakeSender unsigned_;
    unsigned_.configured = false;
    // Built without a parent, so visibility is checked against the view itself with isVisibleTo.
    FeedbackView disabled(unsigned_, "1.2 (7)");
    disabled.editor()->setPlainText("A long enough message.");
    EXPECT_FALSE(disabled.sendButton()->isEnabled());
    EXPECT_EQ(disabled.note()->text(),
              "Feedback isn't available in this build — please use the website.");
    // No form that cannot send: the web site instead.
    EXPECT_TRUE(disabled.editor()->isHidden() || !disabled.editor()->isVisibleTo(&disabled));
    EXPECT_TRUE(view.unavailable()->isHidden());
    EXPECT_TRUE(disabled.unavailable()->isVisibleTo(&disabled));
    EXPECT_TRUE(
        disabled.websiteLink()->text().contains("href=\"https://quarnfield.com/apps/lumelo\""))
        << disabled.websiteLink()->text().toStdString();
}

TEST(FeedbackWindow, OneWindowThatResetsWhenClosedAndIgnoresLateAnswers) {
    FakeSender sender;
    FeedbackWindow feedback(sender, "1.2 (7)");
    feedback.show();
    QWidget* window = feedback.window();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Send Feedback");
    EXPECT_EQ(window->width(), 460);

    auto* view = feedback.view();
    view->picker()->setSelected(1);
    view->editor()->setPlainText("Crash on wake.");
    view->emailField()->setText("ada@example.com");
    feedback.show();  // already open: the same window, contents kept
    EXPECT_EQ(feedback.window(), window);
    EXPECT_EQ(view->message(), "Crash on wake.");

    // Closing while a send is in flight clears text, email and category and leaves the sending
    // state.
    view->sendButton()->click();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(view->message(), "");
    EXPECT_EQ(view->email(), "");
    EXPECT_EQ(view->category(), Category::feedback);
    EXPECT_FALSE(view->isSending());

    sender.sent[0].done(std::nullopt);  // the answer to the closed form
    feedback.show();
    EXPECT_EQ(feedback.window(), window);
    EXPECT_FALSE(view->isSent());
    EXPECT_TRUE(view->sendButton()->isVisible());

    // Cancel closes the window, just as the window's own close does.
    view->cancelButton()->click();
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace lumelo
