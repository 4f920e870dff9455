#pragma once

#include <QObject>
#include <functional>
#include <thread>

namespace lumelo {

// Turns SIGTERM, SIGINT and SIGHUP into a call of `onTerminate` on the event
// loop: the signal handler writes a byte into a pipe, a thread of ours reads
// it and posts an event of high priority, which the loop takes before any
// backlog of other events (a flood of notifications, say). One instance per
// process; the handlers stay installed while it lives.
class TerminationSignals final : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationSignals() override;

  protected:
    bool event(QEvent* event) override;

  private:
    void waitForSignals();

    std::function<void()> onTerminate_;
    int fds_[2] = {-1, -1};
    std::thread reader_;
};

}  // namespace lumelo
