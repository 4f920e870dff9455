/*
 * Builds the Agents settings page. It holds a rounded group with one AgentRow per tool known at
 * construction, explanatory notes, a fixed table of what the logo does, a button that switches to
 * the agents effect, and the notification switch. sync() copies the feed's tools into the rows by
 * index and shows the button only while another effect is on. It runs at construction, on every
 * feed change and on every effect change. Each time the page is shown it also asks the feed to
 * refresh.
 */
#include "ui/windows/AgentSettings.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/adapters/EngineBridge.h"
#include "ui/controls/Paint.h"
#include "ui/controls/PowerToggle.h"
#include "ui/windows/AgentAttention.h"

namespace lumelo {

namespace {

// A grouped section's rounded background.
class Group : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    // Fills the widget's whole rect with faint ink, as a rounded shape with radius 8.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(paint::continuousRect(QRectF(rect()), 8), paint::ink(0.05));
    }
};

QWidget* group(QWidget* parent) {
    return new Group(parent);
}

}  // namespace

AgentSettings::AgentSettings(AgentsFeed& feed, EngineBridge& engine, SettingsStore& defaults,
                             QWidget* parent)
    : QWidget(parent), feed_(feed), engine_(engine) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);

    column->addWidget(paint::label(QStringLiteral("Coding agents"),
                                   paint::font(13, QFont::DemiBold), paint::primary(), this));
    QWidget* tools = group(this);
    auto* toolsColumn = new QVBoxLayout(tools);
    toolsColumn->setContentsMargins(12, 6, 12, 6);
    // Rows are created once, in feed order; a tool that appears later gets no row, and sync()
    // pairs rows and tools by index.
    for (const AgentToolState& tool : feed_.tools()) {
        auto* row = new AgentRow(feed_, tool.id, tools);
        toolsColumn->addWidget(row);
        rows_.push_back(row);
    }
    column->addWidget(tools);
    QLabel* footer = paint::label(
        QStringLiteral("Connect adds Lumelo's hooks to the tool's settings and keeps a copy of the "
                       "file as it was. Disconnect removes only what Lumelo added. Connect again "
                       "if you move Lumelo."),
        paint::font(11), paint::secondary(), this);
    footer->setWordWrap(true);
    column->addWidget(footer);
    QLabel* limits = paint::label(
        QStringLiteral("Claude Code leaves no trace of a turn you stop with Esc before its first "
                       "word, so the logo shows it working until the next event (at most 15 "
                       "minutes). With Lumelo's plug-in in place, OpenCode fetches its plug-in "
                       "package from the npm registry at every start; without a network, each "
                       "start waits a minute or two for that to give up."),
        paint::font(11), paint::secondary(), this);
    limits->setWordWrap(true);
    column->addWidget(limits);
    column->addSpacing(12);

    column->addWidget(paint::label(QStringLiteral("What the logo does"),
                                   paint::font(13, QFont::DemiBold), paint::primary(), this));
    QWidget* logo = group(this);
    auto* form = new QFormLayout(logo);
    form->setContentsMargins(12, 8, 12, 8);
    // The logo behaviours are fixed text, not read from the engine.
    for (auto [what, value] :
         {std::pair{"While an agent works", "Pulses"}, std::pair{"When one needs you", "Blinks"},
          std::pair{"Otherwise", "Glows steadily"}}) {
        QLabel* valueLabel =
            paint::label(QString::fromUtf8(value), paint::font(13), paint::secondary(), logo);
        valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form->addRow(paint::label(QString::fromUtf8(what), paint::font(13), paint::primary(), logo),
                     valueLabel);
    }
    column->addWidget(logo);
    useAgents_ = new QPushButton(QStringLiteral("Use Agents Mode"), this);
    // The click only sets the effect; hiding the button is left to sync() through effectChanged.
    connect(useAgents_, &QPushButton::clicked, this,
            [this] { engine_.engine().setEffect(GlowEffect::agents); });
    column->addWidget(useAgents_, 0, Qt::AlignLeft);
    column->addSpacing(12);

    column->addWidget(paint::label(QStringLiteral("Notifications"),
                                   paint::font(13, QFont::DemiBold), paint::primary(), this));
    QWidget* notifications = group(this);
    auto* notifyRow = new QHBoxLayout(notifications);
    notifyRow->setContentsMargins(12, 8, 12, 8);
    const QString notifyTitle = QStringLiteral("Notify when an agent needs you");
    notifyRow->addWidget(
        paint::label(notifyTitle, paint::font(13), paint::primary(), notifications));
    notifyRow->addStretch(1);
    notify_ = new Switch(Switch::Size::regular, notifications);
    notify_->setAccessibleName(notifyTitle);
    // Starts from the stored value, which is off when nothing was stored.
    notify_->setChecked(AgentAttention::notifies(defaults));
    // A switch shows what was stored, not what was clicked.
    connect(notify_, &Switch::toggled, this, [this, &defaults](bool on) {
        AgentAttention::setNotifies(defaults, on);
        // Reads back what was stored, so the switch shows the stored state even when the write
        // does not take.
        notify_->setChecked(AgentAttention::notifies(defaults));
    });
    notifyRow->addWidget(notify_);
    column->addWidget(notifications);
    QLabel* notifyNote = paint::label(
        QStringLiteral("A desktop notification names the agent and its project each time a "
                       "session begins to wait. The tray icon shows it either way."),
        paint::font(11), paint::secondary(), this);
    notifyNote->setWordWrap(true);
    column->addWidget(notifyNote);
    column->addStretch(1);

    connect(&feed_, &AgentsFeed::changed, this, &AgentSettings::sync);
    connect(&engine_, &EngineBridge::effectChanged, this, &AgentSettings::sync);
    sync();
}

void AgentSettings::sync() {
    const std::vector<AgentToolState> tools = feed_.tools();
    // Stops at the shorter of the two lists, so a change in the number of tools cannot index past
    // either.
    for (size_t i = 0; i < rows_.size() && i < tools.size(); ++i) {
        rows_[i]->sync(tools[i]);
    }
    // Shown only while some other effect is on.
    useAgents_->setVisible(engine_.engine().effect() != GlowEffect::agents);
}

void AgentSettings::showEvent(QShowEvent* event) {
    // Asks for fresh tool state each time the page is shown; any change comes back through
    // changed() and sync().
    feed_.refresh();
    QWidget::showEvent(event);
}

}  // namespace lumelo
