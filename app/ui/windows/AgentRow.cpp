/*
 * One tool's row. It is built empty, sync() fills it from an AgentToolState, and the accessors
 * read the shown text back. The button asks the feed to flip the connection, using the state
 * cached at the last sync.
 */
#include "ui/windows/AgentRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/controls/Paint.h"

namespace lumelo {

AgentRow::AgentRow(AgentsFeed& feed, const QString& toolId, QWidget* parent)
    : QWidget(parent), feed_(feed), toolId_(toolId) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(2);
    name_ = paint::label({}, paint::font(13), paint::primary(), this);
    status_ = paint::label({}, paint::font(11), paint::secondary(), this);
    hint_ = paint::label({}, paint::font(11), paint::secondary(), this);
    hint_->setWordWrap(true);
    error_ = paint::label({}, paint::font(11), paint::red(), this);
    error_->setWordWrap(true);
    stack->addWidget(name_);
    stack->addWidget(status_);
    stack->addWidget(hint_);
    stack->addWidget(error_);
    row->addLayout(stack, 1);
    button_ = new QPushButton(this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QPushButton::clicked, this,
            [this] { feed_.setConnected(toolId_, !connected_); });
}

void AgentRow::sync(const AgentToolState& tool) {
    connected_ = tool.connected;
    name_->setText(tool.displayName);
    status_->setText(agent_text::statusLine(tool));
    hint_->setText(agent_text::hint(tool));
    // An empty hint is hidden so that it takes no space in the stack.
    hint_->setVisible(!hint_->text().isEmpty());
    error_->setText(tool.error);
    error_->setVisible(!tool.error.isEmpty());
    button_->setText(agent_text::buttonTitle(tool));
    button_->setEnabled(agent_text::buttonEnabled(tool));
}

QString AgentRow::name() const {
    return name_->text();
}
QString AgentRow::statusLine() const {
    return status_->text();
}
QString AgentRow::hint() const {
    // isHidden rather than isVisible, so a row that is not on screen still reports its text; a
    // hidden hint reads as empty.
    return hint_->isHidden() ? QString() : hint_->text();
}
QString AgentRow::error() const {
    return error_->isHidden() ? QString() : error_->text();
}

}  // namespace lumelo
