/*
 * Shows the result of one update check. The constructor builds the icon, the headline, the message
 * and three buttons once. setCheck refills them for each check and keeps the release in latest_,
 * whose download and release-notes addresses the buttons open through openUrl_. Which buttons are
 * visible, what the close button says and which button is default all depend on whether a newer
 * version is available.
 */
#include "ui/settings/UpdateDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/controls/Paint.h"
#include "ui/settings/AppIconImage.h"

namespace lumelo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

UpdateDialog::UpdateDialog(const buildinfo::BuildSettings& build,
                           std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent), build_(build), openUrl_(std::move(openUrl)) {
    setWindowTitle(QStringLiteral("Software Update"));
    setWindowIcon(appIcon());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 22, 18);
    row->setSpacing(10);
    row->addWidget(new AppIconImage(64, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->setContentsMargins(0, 18, 0, 0);
    headline_ = paint::label({}, paint::font(15, QFont::Bold), paint::primary(), this);
    headline_->setWordWrap(true);
    message_ = paint::label({}, paint::font(13), paint::secondary(), this);
    message_->setWordWrap(true);
    // Plain text, because for failed and unconfigured checks the message is the check's own text,
    // shown as given.
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A fixed width gives the wrapping label a line length, so adjustSize has a stable width to
    // work from.
    message_->setFixedWidth(340);
    column->addWidget(headline_);
    column->addWidget(message_);
    column->addSpacing(10);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    notes_ = new QPushButton(QStringLiteral("Release Notes"), this);
    buttons->addWidget(notes_);
    buttons->addStretch(1);
    close_ = new QPushButton(QStringLiteral("OK"), this);
    buttons->addWidget(close_);
    download_ = new QPushButton(QStringLiteral("Download…"), this);
    buttons->addWidget(download_);
    column->addLayout(buttons);
    row->addLayout(column, 1);

    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    // With no openUrl callback, the buttons open nothing.
    auto open = [this](const std::string& address) {
        if (openUrl_) {
            openUrl_(QUrl(qs(address)));
        }
    };
    // Download closes the dialog after opening the page; Release Notes leaves it open.
    connect(download_, &QPushButton::clicked, this, [this, open] {
        open(latest_.downloadUrl);
        accept();
    });
    connect(notes_, &QPushButton::clicked, this, [this, open] { open(latest_.releaseNotesUrl); });
}

void UpdateDialog::setCheck(const UpdateCheck& check) {
    using Outcome = UpdateCheck::Outcome;
    // Kept for the buttons. For outcomes other than available the buttons are hidden, so these
    // addresses go unused.
    latest_ = check.latest;
    const QString name = qs(buildinfo::appName(build_));
    const QString current = qs(buildinfo::appVersion(build_));
    const bool available = check.outcome == Outcome::available;
    switch (check.outcome) {
        case Outcome::upToDate:
            headline_->setText(QStringLiteral("You're up to date!"));
            message_->setText(
                QStringLiteral("%1 %2 is the newest version available.").arg(name, current));
            break;
        case Outcome::available:
            headline_->setText(QStringLiteral("A new version of %1 is available!").arg(name));
            // Filled in the order name, latest, current. For example, latest 0.2.0 and current
            // 0.1.0 read "… 0.2.0 is out; you have 0.1.0."
            message_->setText(QStringLiteral("%1 %2 is out; you have %3. Download it from the "
                                             "web site and install it when you're ready.")
                                  .arg(name, qs(check.latest.version), current));
            break;
        case Outcome::failed:
            headline_->setText(QStringLiteral("%1 couldn't check for updates").arg(name));
            message_->setText(qs(check.message));
            break;
        case Outcome::notConfigured:
            headline_->setText(QStringLiteral("Update checks aren't set up"));
            message_->setText(qs(check.message));
            break;
    }
    download_->setVisible(available);
    notes_->setVisible(available);
    // One button is made default and the other cleared each time, since an earlier call may have
    // left the other as default.
    close_->setText(available ? QStringLiteral("Later") : QStringLiteral("OK"));
    (available ? download_ : close_)->setDefault(true);
    (available ? close_ : download_)->setDefault(false);
    // Resizes to the new text, whose length varies between outcomes.
    adjustSize();
}

}  // namespace lumelo
