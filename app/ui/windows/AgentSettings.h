#pragma once

#include <QWidget>
#include <vector>

#include "lumelo/storage/SettingsStore.h"
#include "ui/adapters/AgentsFeed.h"
#include "ui/windows/AgentRow.h"

class QPushButton;

namespace lumelo {

class EngineBridge;
class Switch;

// The Agents pane of the settings window: a row per tool, what Connect and
// Disconnect do, and what the logo does in the agents effect.
class AgentSettings : public QWidget {
    Q_OBJECT
  public:
    AgentSettings(AgentsFeed& feed, EngineBridge& engine, SettingsStore& defaults,
                  QWidget* parent = nullptr);

    const std::vector<AgentRow*>& rows() const { return rows_; }
    QPushButton* useAgentsButton() const { return useAgents_; }
    // Whether a desktop notification tells of each agent that begins to wait.
    Switch* notifySwitch() const { return notify_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void sync();

    AgentsFeed& feed_;
    EngineBridge& engine_;
    std::vector<AgentRow*> rows_;
    QPushButton* useAgents_;
    Switch* notify_;
};

}  // namespace lumelo
