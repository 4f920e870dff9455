#pragma once

#include <QWidget>

#include "ui/adapters/AgentsFeed.h"

class QLabel;
class QPushButton;

namespace lumelo {

// One tool in the Agents settings: its name, status line, any hint and any
// error on the left, Connect or Disconnect on the right.
class AgentRow : public QWidget {
    Q_OBJECT
  public:
    AgentRow(AgentsFeed& feed, const QString& toolId, QWidget* parent = nullptr);

    void sync(const AgentToolState& tool);
    QString name() const;
    QString statusLine() const;
    QString hint() const;
    QString error() const;
    QPushButton* button() const { return button_; }

  private:
    AgentsFeed& feed_;
    QString toolId_;
    bool connected_ = false;
    QLabel* name_;
    QLabel* status_;
    QLabel* hint_;
    QLabel* error_;
    QPushButton* button_;
};

}  // namespace lumelo
