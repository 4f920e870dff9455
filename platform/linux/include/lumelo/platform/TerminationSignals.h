#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace lumelo {

// Turns SIGTERM and SIGINT into a call of `onTerminate` on the event loop
// (the signal handler only writes a byte into a pipe). One instance per
// process; the handlers stay installed for the life of the process.
class TerminationSignals final : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(std::function<void()> onTerminate, QObject* parent = nullptr);
    ~TerminationSignals() override;

  private:
    void readSignal();

    std::function<void()> onTerminate_;
    int fds_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace lumelo
