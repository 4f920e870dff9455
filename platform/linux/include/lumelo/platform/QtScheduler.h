#pragma once

#include <QObject>
#include <map>

#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// The Scheduler on the Qt event loop, with precise (millisecond) timers. The
// delay is rounded up to whole milliseconds so a callback never runs early.
class QtScheduler final : public QObject, public Scheduler {
    Q_OBJECT

  public:
    explicit QtScheduler(QObject* parent = nullptr) : QObject(parent) {}
    ~QtScheduler() override;

    TimerId schedule(double delayS, std::function<void()> fn) override;
    void cancel(TimerId id) override;

  protected:
    void timerEvent(QTimerEvent* event) override;

  private:
    struct Pending {
        TimerId id;
        std::function<void()> fn;
    };
    std::map<int, Pending> byQtTimer_;
    std::map<TimerId, int> qtTimerById_;
    TimerId lastId_ = 0;
};

}  // namespace lumelo
