#pragma once

#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace lumelo {

class AgentsFeed;
struct AgentToolState;

// The main window's compact card of the agent tools: a status dot, the name,
// a status word and a Connect / Disconnect button per tool.
class AgentsPanel : public QWidget {
    Q_OBJECT
  public:
    explicit AgentsPanel(AgentsFeed& feed, QWidget* parent = nullptr);

    struct Row {
        QWidget* dot;
        QLabel* name;
        QLabel* status;
        QPushButton* button;
        QLabel* error;
    };
    const std::vector<Row>& rows() const { return rows_; }
    // The dot's fill for a tool.
    static QColor dotColor(const AgentToolState& tool);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void sync();

    AgentsFeed& feed_;
    std::vector<Row> rows_;
};

}  // namespace lumelo
