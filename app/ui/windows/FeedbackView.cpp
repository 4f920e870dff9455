/*
 * Shows a feedback form and sends it through a feedback sender. The view holds three bodies, the
 * form, a thanks page and an unavailable notice, and refresh picks one of them and sets the
 * controls from sending_, sent_, error_ and whether the sender is configured. send hands the
 * category, trimmed message and email to the sender. Its callback reaches finish only if the view
 * still exists and no reset has happened since, which the generation counter tracks. Closing the
 * window resets everything for the next use.
 */
#include "ui/windows/FeedbackView.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <QVBoxLayout>

#include "AppLinks.h"
#include "ui/controls/Paint.h"
#include "ui/controls/SegmentedPicker.h"
#include "ui/controls/Spinner.h"
#include "ui/controls/Symbols.h"

namespace lumelo {

using feedback::Category;

namespace {

// The view's fixed width and the margin on every side.
constexpr int kWidth = 460;
constexpr int kPadding = 24;

const char* const kProminentStyle =
    "QPushButton { color: #ffffff; background: rgb(40,100,220); border: none; border-radius: 6px;"
    " padding: 5px 16px; }"
    "QPushButton:pressed { background: rgb(30,84,190); }"
    "QPushButton:focus { border: 2px solid rgba(255,255,255,0.5); }"
    "QPushButton:disabled { color: rgba(255,255,255,0.5); background: rgba(255,255,255,0.12); }";
const char* const kBorderedStyle =
    "QPushButton { color: white; background: rgba(255,255,255,0.14); border: none;"
    " border-radius: 6px; padding: 5px 14px; }"
    "QPushButton:pressed { background: rgba(255,255,255,0.22); }"
    "QPushButton:focus { border: 2px solid rgba(64,128,255,0.8); }";
const char* const kFieldStyle =
    "QLineEdit { color: white; background: rgba(255,255,255,0.06);"
    " border: 1px solid rgba(255,255,255,0.22); border-radius: 6px; padding: 4px 6px; }"
    "QLineEdit:focus { border: 1px solid rgba(64,128,255,0.9); }";

// Makes a button in one of the styles above, with the scheme applied to the style sheet.
QPushButton* button(const QString& text, const char* style, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(paint::font(13));
    b->setStyleSheet(paint::schemed(QString::fromLatin1(style)));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Renders the symbol at the parent's device pixel ratio, so the parent must be given; the label is
// fixed to the symbol's size.
QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbols::pixmap(name, color, size, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// The rounded, softly filled box behind the message editor.
class EditorBox final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the one-pixel stroke on pixel centres so it draws sharp. The
        // fill is ink at 0.05, and the stroke is the secondary colour at a quarter of its own
        // alpha.
        const auto area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(paint::ink(0.1 * 0.5));
        QColor stroke = paint::secondary();
        stroke.setAlphaF(stroke.alphaF() * 0.25f);
        p.setPen(QPen(stroke, 1));
        p.drawPath(paint::continuousRect(area, 8));
    }
};

}  // namespace

// Counts grapheme clusters of the trimmed text rather than UTF-16 units: each boundary after the
// start ends one cluster. Example: "  hé " written with e plus a combining accent trims to three
// units but counts 2; empty or all-space text counts 0.
int visibleLength(const QString& text) {
    const QString trimmed = text.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

FeedbackView::FeedbackView(feedback::FeedbackSender& sender, const QString& appVersion,
                           QWidget* parent)
    : QWidget(parent), sender_(sender), appVersion_(appVersion) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(paint::label(QStringLiteral("Send Feedback"), paint::font(20, QFont::Bold),
                                   paint::primary(), this));
    auto* intro = paint::label(
        QStringLiteral("What's working, what's broken, what you'd like. It goes straight to me."),
        paint::font(12), paint::secondary(), this);
    intro->setWordWrap(true);
    header->addWidget(intro);
    column->addLayout(header);

    form_ = buildForm();
    thanks_ = buildThanks();
    unavailable_ = buildUnavailable();
    column->addWidget(form_);
    column->addWidget(thanks_);
    column->addWidget(unavailable_);

    // Ctrl with either Return or the keypad Enter sends while focus is anywhere inside the view,
    // including the editor, where plain Return inserts a line; send still checks canSend.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &FeedbackView::send);
    }
    // Sets the first state of every part before the view is shown.
    refresh();
}

QWidget* FeedbackView::buildForm() {
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // The picker titles follow allCategories in order, so category() can index that list by the
    // picker's selection.
    QStringList titles;
    for (auto category : feedback::allCategories) {
        titles << paint::qs(feedback::title(category));
    }
    picker_ = new SegmentedPicker(titles, QStringLiteral("Type"), form);
    column->addWidget(picker_);

    auto* box = new EditorBox(form);
    box->setMinimumHeight(150);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    editor_ = new QPlainTextEdit(box);
    editor_->setFont(paint::font(13));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setTabChangesFocus(true);
    editor_->setStyleSheet(paint::schemed(
        QStringLiteral("QPlainTextEdit { background: transparent; color: white; border: none; }")));
    editor_->viewport()->setAutoFillBackground(false);
    editor_->document()->setDocumentMargin(6);
    editor_->setAccessibleName(QStringLiteral("Message"));
    boxLayout->addWidget(editor_);
    placeholder_ = paint::label(QStringLiteral("What's on your mind?"), paint::font(13),
                                paint::tertiary(), box);
    // The placeholder sits in the editor's box but lets clicks through to the editor; refresh
    // moves it to the caret and hides it once there is text.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder_->adjustSize();
    column->addWidget(box);
    connect(editor_, &QPlainTextEdit::textChanged, this, &FeedbackView::refresh);

    email_ = new QLineEdit(form);
    email_->setFont(paint::font(13));
    email_->setPlaceholderText(QStringLiteral("Email (optional — if you'd like a reply)"));
    email_->setStyleSheet(paint::schemed(QString::fromLatin1(kFieldStyle)));
    column->addWidget(email_);
    connect(email_, &QLineEdit::textChanged, this, &FeedbackView::refresh);

    note_ = paint::label({}, paint::font(11), paint::secondary(), form);
    note_->setWordWrap(true);
    column->addWidget(note_);

    errorRow_ = new QWidget(form);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(5);
    errorLayout->addWidget(
        symbol(QStringLiteral("exclamationmark.triangle.fill"), paint::red(), 13, errorRow_), 0,
        Qt::AlignTop);
    errorText_ = paint::label({}, paint::font(11), paint::red(), errorRow_);
    errorText_->setTextFormat(Qt::PlainText);  // a server's words are never markup
    errorText_->setWordWrap(true);
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorText_->setCursor(Qt::IBeamCursor);
    errorLayout->addWidget(errorText_, 1);
    column->addWidget(errorRow_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = button(QStringLiteral("Cancel"), kBorderedStyle, form);
    connect(cancel_, &QPushButton::clicked, this, &FeedbackView::dismissRequested);
    buttons->addWidget(cancel_);
    send_ = button(QStringLiteral("Send"), kProminentStyle, form);
    // The minimum width is taken while the button reads Send, so it keeps that width when the text
    // is cleared and only the spinner shows.
    send_->setMinimumWidth(send_->sizeHint().width());
    send_->setToolTip(QStringLiteral("Send (Ctrl+Return)"));
    connect(send_, &QPushButton::clicked, this, &FeedbackView::send);
    // The spinner sits inside the send button, centred by the button's own layout.
    spinner_ = new Spinner(14, paint::primary(), send_);
    auto* inside = new QHBoxLayout(send_);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->addWidget(spinner_, 0, Qt::AlignCenter);
    buttons->addWidget(send_);
    column->addLayout(buttons);
    return form;
}

QWidget* FeedbackView::buildThanks() {
    auto* thanks = new QWidget(this);
    auto* column = new QVBoxLayout(thanks);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(14);
    column->addWidget(symbol(QStringLiteral("checkmark.circle.fill"), paint::green(), 40, thanks),
                      0, Qt::AlignHCenter);
    column->addWidget(paint::label(QStringLiteral("Thanks — sent."),
                                   paint::font(15, QFont::DemiBold), paint::primary(), thanks),
                      0, Qt::AlignHCenter);
    replyLine_ = paint::label({}, paint::font(12), paint::secondary(), thanks);
    replyLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(replyLine_, 0, Qt::AlignHCenter);
    done_ = button(QStringLiteral("Done"), kProminentStyle, thanks);
    // Return presses it: it is the only thing to do here.
    done_->setAutoDefault(true);
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, &FeedbackView::dismissRequested);
    column->addWidget(done_, 0, Qt::AlignHCenter);
    return thanks;
}

QWidget* FeedbackView::buildUnavailable() {
    auto* unavailable = new QWidget(this);
    auto* column = new QVBoxLayout(unavailable);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* note = paint::label(
        QStringLiteral("Feedback isn't available in this build — please use the website."),
        paint::font(13), paint::primary(), unavailable);
    note->setWordWrap(true);
    column->addWidget(note);
    const QUrl website(QString::fromStdString(app_links::website()));
    // The link shows host and path but points at the fully encoded address; both are HTML-escaped
    // because the label renders rich text.
    websiteLink_ = paint::label(QStringLiteral("<a href=\"%1\" style=\"color: #5a9cff\">%2</a>")
                                    .arg(website.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                         (website.host() + website.path()).toHtmlEscaped()),
                                paint::font(13), paint::primary(), unavailable);
    websiteLink_->setTextFormat(Qt::RichText);
    websiteLink_->setOpenExternalLinks(true);
    websiteLink_->setCursor(Qt::PointingHandCursor);
    column->addWidget(websiteLink_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* close = button(QStringLiteral("Close"), kBorderedStyle, unavailable);
    connect(close, &QPushButton::clicked, this, &FeedbackView::dismissRequested);
    buttons->addWidget(close);
    column->addLayout(buttons);
    return unavailable;
}

Category FeedbackView::category() const {
    // at() throws if the picker's index is outside the category list.
    return feedback::allCategories.at(std::size_t(picker_->selected()));
}

QString FeedbackView::message() const {
    return editor_->toPlainText();
}

QString FeedbackView::email() const {
    return email_->text();
}

bool FeedbackView::canSend() const {
    // Sending needs at least three visible characters after trimming, a configured sender, and no
    // send under way or already done.
    return !sending_ && !sent_ && sender_.isConfigured() && visibleLength(message()) >= 3;
}

void FeedbackView::send() {
    if (!canSend()) {
        return;
    }
    // The state is shown before the sender is called, so the button is disabled with the spinner
    // up from the start.
    sending_ = true;
    error_.reset();
    refresh();
    QPointer<FeedbackView> self(this);
    // The callback holds the generation seen now; a reset in between raises it, and the reply is
    // then dropped, as it is if the view was destroyed.
    const int generation = generation_;
    sender_.send(category(), message().trimmed().toStdString(), email().toStdString(),
                 [self, generation](std::optional<feedback::FeedbackError> error) {
                     if (self && self->generation_ == generation) {
                         self->finish(std::move(error));
                     }
                 });
}

void FeedbackView::finish(std::optional<feedback::FeedbackError> error) {
    // On failure the form stays up with its text for another try and the error under it; on
    // success the thanks page replaces it.
    if (error) {
        error_ = QString::fromStdString(error->description());
    } else {
        sent_ = true;
    }
    sending_ = false;
    refresh();
    if (sent_) {
        // Focus moves to Done so Return dismisses the thanks page.
        done_->setFocus();
    }
}

void FeedbackView::reset() {
    // Raising the generation makes any pending reply from an earlier send be ignored.
    ++generation_;
    sending_ = false;
    sent_ = false;
    error_.reset();
    picker_->setSelected(0);
    editor_->clear();
    email_->clear();
    refresh();
}

void FeedbackView::hideEvent(QHideEvent* event) {
    // The window closed (a minimised window hides spontaneously and keeps its form).
    if (!event->spontaneous()) {
        reset();
    }
    QWidget::hideEvent(event);
}

void FeedbackView::refresh() {
    const bool canSendAtAll = sender_.isConfigured();
    // The form shows only for a configured sender before a send succeeds, the thanks page only
    // after, and the notice only when the sender is not configured.
    form_->setVisible(!sent_ && canSendAtAll);
    thanks_->setVisible(sent_);
    unavailable_->setVisible(!canSendAtAll);

    placeholder_->setVisible(message().isEmpty());
    // The caret position comes in viewport coordinates and is mapped into the box that holds the
    // placeholder, then moved one pixel right.
    const QPoint caret =
        editor_->viewport()->mapTo(placeholder_->parentWidget(), editor_->cursorRect().topLeft());
    placeholder_->move(caret.x() + 1, caret.y());

    note_->setText(
        sender_.isConfigured()
            ? QStringLiteral("Sent with the app's version (") + appVersion_ +
                  QStringLiteral(") and your Linux version, nothing else.")
            : QStringLiteral("Feedback isn't available in this build — please use the website."));
    errorRow_->setVisible(error_.has_value());
    errorText_->setText(error_.value_or(QString()));

    send_->setEnabled(canSend());
    // While sending, the text is emptied so only the spinner shows in the button.
    send_->setText(sending_ ? QString() : QStringLiteral("Send"));
    spinner_->setVisible(sending_);

    // The reply line uses the email trimmed of spaces and tabs, and is hidden when that leaves
    // nothing.
    const QString reply =
        QString::fromStdString(feedback::trimSpacesAndTabs(email().toStdString()));
    replyLine_->setText(QStringLiteral("I'll reply to ") + reply + QStringLiteral("."));
    replyLine_->setVisible(!reply.isEmpty());
}

}  // namespace lumelo
