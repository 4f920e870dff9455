#pragma once

#include <QWidget>
#include <vector>

#include "ui/AgentRows.h"

class QLabel;
class QPushButton;

namespace lumelo {

class EngineBridge;

// One tool in the Agents settings: its name, status line and any error on
// the left, Connect or Disconnect on the right.
class AgentRow : public QWidget {
    Q_OBJECT
  public:
    AgentRow(AgentsSource& source, const QString& toolId, QWidget* parent = nullptr);

    void sync(const AgentToolState& tool);
    QString name() const;
    QString statusLine() const;
    QString error() const;
    QPushButton* button() const { return button_; }

  private:
    AgentsSource& source_;
    QString toolId_;
    bool connected_ = false;
    QLabel* name_;
    QLabel* status_;
    QLabel* error_;
    QPushButton* button_;
};

// The Agents pane of the settings window: a row per tool, what Connect and
// Disconnect do, and what the logo does in the agents effect.
class AgentSettings : public QWidget {
    Q_OBJECT
  public:
    AgentSettings(AgentsSource& source, EngineBridge& engine, QWidget* parent = nullptr);

    const std::vector<AgentRow*>& rows() const { return rows_; }
    QPushButton* useAgentsButton() const { return useAgents_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void sync();

    AgentsSource& source_;
    EngineBridge& engine_;
    std::vector<AgentRow*> rows_;
    QPushButton* useAgents_;
};

}  // namespace lumelo
