/*
 * Builds a card with one row per agent tool and keeps every row in step with the feed. The
 * constructor reads the feed's tools once, lays out a dot, name, status word, button and error
 * line for each, and stores the widgets in rows_ in the same order. sync copies each tool's
 * current state into the row at the same position, once at construction and again on every changed
 * signal from the feed. A button click flips its tool's connection through the feed, and showing
 * the card asks the feed to refresh.
 */
#include "ui/windows/AgentsPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/adapters/AgentsFeed.h"
#include "ui/controls/Paint.h"

namespace lumelo {

namespace {

// A fixed 7 by 7 filled circle; setColor repaints only when the colour actually differs.
class Dot : public QWidget {
  public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setColor(const QColor& color) {
        if (color != color_) {
            color_ = color;
            update();
        }
    }
    QColor color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(rect()));
    }

  private:
    QColor color_;
};

}  // namespace

// A disconnected tool is dimmed whatever its activity; a connected one is green while working,
// orange while it needs the user, and mid ink when idle or for any other activity value.
QColor AgentsPanel::dotColor(const AgentToolState& tool) {
    if (!tool.connected) {
        return paint::ink(0.2);
    }
    switch (tool.activity) {
        case AgentActivity::working:
            return paint::green();
        case AgentActivity::needsYou:
            return paint::orange();
        case AgentActivity::idle:
            break;
    }
    return paint::ink(0.5);
}

AgentsPanel::AgentsPanel(AgentsFeed& feed, QWidget* parent) : QWidget(parent), feed_(feed) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    for (const AgentToolState& tool : feed_.tools()) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(2);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        Row row{};
        row.dot = new Dot(this);
        row.name = paint::label({}, paint::font(12, QFont::DemiBold), paint::primary(), this);
        row.name->setText(tool.displayName);
        row.status = paint::label({}, paint::font(10), paint::secondary(), this);
        row.button = new QPushButton(this);
        row.button->setFont(paint::font(11));
        row.button->setCursor(Qt::PointingHandCursor);
        row.button->setStyleSheet(paint::schemed(QStringLiteral(
            "QPushButton { color: white; background: rgba(255,255,255,0.12); border: none;"
            " border-radius: 5px; padding: 2px 9px; }"
            "QPushButton:hover { background: rgba(255,255,255,0.2); }"
            "QPushButton:disabled { color: rgba(255,255,255,0.5); background: "
            "rgba(255,255,255,0.05); }")));
        row.error = paint::label({}, paint::font(10), paint::red(), this);
        row.error->setWordWrap(true);
        line->addWidget(row.dot, 0, Qt::AlignVCenter);
        line->addWidget(row.name, 0, Qt::AlignVCenter);
        line->addWidget(row.status, 0, Qt::AlignVCenter);
        line->addStretch(1);
        line->addWidget(row.button, 0, Qt::AlignVCenter);
        stack->addLayout(line);
        stack->addWidget(row.error);
        column->addLayout(stack);
        // The id is copied by value, and the click looks the tool up again by it, because the
        // state seen here at construction would be stale by the time of the click.
        const QString id = tool.id;
        connect(row.button, &QPushButton::clicked, this, [this, id] {
            for (const AgentToolState& t : feed_.tools()) {
                if (t.id == id) {
                    // Sends the opposite of the current state, so a connected tool is asked to
                    // disconnect and a disconnected one to connect.
                    feed_.setConnected(id, !t.connected);
                }
            }
        });
        rows_.push_back(row);
    }
    connect(&feed_, &AgentsFeed::changed, this, &AgentsPanel::sync);
    sync();
}

void AgentsPanel::sync() {
    // Rows are never added after construction, so rows and tools are paired by position and the
    // loop stops at the shorter of the two lists.
    const std::vector<AgentToolState> tools = feed_.tools();
    for (size_t i = 0; i < rows_.size() && i < tools.size(); ++i) {
        const AgentToolState& tool = tools[i];
        Row& row = rows_[i];
        // Every row.dot is made as a Dot in the constructor, which is what this cast relies on.
        static_cast<Dot*>(row.dot)->setColor(dotColor(tool));
        row.name->setText(tool.displayName);
        row.status->setText(agent_text::statusWord(tool));
        row.button->setText(agent_text::buttonTitle(tool));
        row.button->setEnabled(agent_text::buttonEnabled(tool));
        row.button->setToolTip(agent_text::buttonHelp(tool));
        row.error->setText(tool.error);
        // The error line is hidden when empty so it takes no space under the row.
        row.error->setVisible(!tool.error.isEmpty());
    }
}

void AgentsPanel::showEvent(QShowEvent* event) {
    // The feed is refreshed before the base show runs, so new state arrives through changed and
    // sync.
    feed_.refresh();
    QWidget::showEvent(event);
}

void AgentsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(paint::continuousRect(QRectF(rect()), 14), paint::ink(0.05));
}

}  // namespace lumelo
