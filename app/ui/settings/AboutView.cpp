/*
 * Builds the About page as one centred column: the icon, the name, the version with an optional
 * update button, a feedback button, a row of link buttons and a closing line. The link titles and
 * addresses come from links(), which reads them from the build settings through app_links, and
 * each link button calls the context's openUrl when clicked. Feedback works only when the context
 * supplies openFeedback. Button looks come from the two stylesheets below, passed through
 * paint::schemed.
 */
#include "ui/settings/AboutView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "AppLinks.h"
#include "ui/controls/Paint.h"
#include "ui/controls/Symbols.h"
#include "ui/settings/AppIconImage.h"
#include "ui/settings/UpdateControls.h"

namespace lumelo {

namespace {

// Makes a push button look like inline link text: link colour, no frame, underline on hover,
// dimmed text when disabled. It is used by the link buttons and by the check-for-updates button.
const char* kLinkStyle =
    "QPushButton { color: palette(link); background: transparent; border: none; padding: 0; }"
    "QPushButton:hover { text-decoration: underline; }"
    "QPushButton:disabled { color: rgba(255,255,255,0.5); }";

// The filled blue look of the feedback button, with lighter hover, darker pressed and a faint
// disabled state.
const char* kProminentStyle =
    "QPushButton { color: #ffffff; background: rgb(40,100,220); border: none; border-radius: 8px;"
    " padding: 9px 16px; }"
    "QPushButton:hover { background: rgb(50,112,232); }"
    "QPushButton:pressed { background: rgb(30,84,190); }"
    "QPushButton:disabled { color: rgba(255,255,255,0.5); background: rgba(255,255,255,0.1); }";

// Creates a flat, link-styled button owned by `parent`, with a pointing-hand cursor.
QPushButton* linkButton(const QString& title, const QFont& font, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(paint::schemed(QString::fromLatin1(kLinkStyle)));
    return button;
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The order of this list is the left-to-right order of the buttons in the link row.
std::vector<AboutView::Link> AboutView::links(const buildinfo::BuildSettings& build) {
    return {{QStringLiteral("Website"), QUrl(qs(app_links::website(build)))},
            {QStringLiteral("Release Notes"), QUrl(qs(app_links::releaseNotes(build)))},
            {QStringLiteral("Support"), QUrl(qs(app_links::support(build)))},
            {QStringLiteral("Privacy"), QUrl(qs(app_links::privacy(build)))}};
}

AboutView::AboutView(const SettingsContext& context, QWidget* parent) : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget(this);
    // The column is held between 320 and 420 px wide and aligned top-centre, so a wider window
    // leaves empty space on both sides.
    content->setMinimumWidth(320);
    content->setMaximumWidth(420);
    outer->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    // Identity.
    auto* identity = new QVBoxLayout;
    identity->setSpacing(10);
    identity->setContentsMargins(0, 4, 0, 0);
    auto* icon = new AppIconImage(96, content);
    identity->addWidget(icon, 0, Qt::AlignHCenter);
    identity->addSpacing(-14);  // the icon's widget leaves room for its shadow
    name_ = paint::label(qs(buildinfo::appName(context.build)),
                         paint::font(22, QFont::Black, paint::FontDesign::rounded),
                         paint::primary(), content);
    identity->addWidget(name_, 0, Qt::AlignHCenter);
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(8);
    version_ = paint::label(QStringLiteral("Version ") + qs(buildinfo::appVersion(context.build)),
                            paint::font(12), paint::secondary(), content);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addStretch(1);
    versionRow->addWidget(version_);
    // The update button exists only when there is an updater and the package manager does not
    // deliver updates; otherwise checkForUpdates_ stays null.
    if (context.updater && !context.build.updatesByPackageManager) {
        checkForUpdates_ = new CheckForUpdatesButton(*context.updater, content);
        checkForUpdates_->setFont(paint::font(12));
        checkForUpdates_->setFlat(true);
        // Restyled as a link so it sits inline after the version text, between the two stretches
        // that centre the row.
        checkForUpdates_->setStyleSheet(paint::schemed(QString::fromLatin1(kLinkStyle)));
        versionRow->addWidget(checkForUpdates_);
    }
    versionRow->addStretch(1);
    identity->addLayout(versionRow);
    column->addLayout(identity);

    // Feedback.
    feedback_ = new QPushButton(QStringLiteral("Send Feedback…"), content);
    feedback_->setIcon(symbols::icon(QStringLiteral("paperplane"), paint::primary()));
    feedback_->setFont(paint::font(13, QFont::DemiBold));
    feedback_->setStyleSheet(paint::schemed(QString::fromLatin1(kProminentStyle)));
    feedback_->setCursor(Qt::PointingHandCursor);
    feedback_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without openFeedback the button stays visible but disabled, and a tooltip says why.
    if (context.openFeedback) {
        connect(feedback_, &QPushButton::clicked, this, context.openFeedback);
    } else {
        feedback_->setEnabled(false);
        feedback_->setToolTip(
            QStringLiteral("Feedback can't be sent from this build of Lumelo yet."));
    }
    column->addWidget(feedback_);

    // Links.
    auto* linksRow = new QHBoxLayout;
    linksRow->setSpacing(14);
    linksRow->addStretch(1);
    for (const Link& link : links(context.build)) {
        QPushButton* button = linkButton(link.title, paint::font(12), content);
        button->setToolTip(link.address.toString());
        // The lambda keeps its own copies of openUrl and of the link, so it does not refer back to
        // `context` after the constructor returns; an empty openUrl makes the click do nothing.
        connect(button, &QPushButton::clicked, this, [open = context.openUrl, link] {
            if (open) {
                open(link.address);
            }
        });
        linksRow->addWidget(button);
        linkButtons_.push_back(button);
    }
    linksRow->addStretch(1);
    column->addLayout(linksRow);

    column->addWidget(paint::label(QStringLiteral("© 2026 Quarnfield"), paint::font(11),
                                   paint::tertiary(), content),
                      0, Qt::AlignHCenter);
    // The final stretch pushes every row to the top of the column.
    column->addStretch(1);
}

}  // namespace lumelo
