#include "AgentMonitor.h"

#include "lumelo/contract/BusNames.h"

namespace lumelo {

AgentMonitor::AgentMonitor(NotificationCenter& notifications, Scheduler& scheduler, Clock clock,
                           std::function<void(AgentActivity)> onChange)
    : notifications_(notifications),
      scheduler_(scheduler),
      clock_(std::move(clock)),
      onChange_(std::move(onChange)) {
    observer_ = notifications_.addObserver(bus::agentNotification,
                                           [this](const NotificationInfo& info) { receive(info); });
    timer_ = scheduler_.schedule(refreshIntervalS, [this] { tick(); });
}

AgentMonitor::~AgentMonitor() {
    notifications_.removeObserver(observer_);
    scheduler_.cancel(timer_);
}

int AgentMonitor::observeRefresh(std::function<void()> observer) {
    refreshObservers_.emplace_back(++lastObserverId_, std::move(observer));
    return lastObserverId_;
}

void AgentMonitor::unobserveRefresh(int id) {
    std::erase_if(refreshObservers_, [id](const auto& entry) { return entry.first == id; });
}

void AgentMonitor::receive(const NotificationInfo& info) {
    const auto* source = notificationText(info, "source");
    const auto* state = notificationText(info, "state");
    if (!source || !state) {
        return;
    }
    const auto report = agentReportFromString(*state);
    if (!report) {
        return;
    }
    const auto* session = notificationText(info, "session");
    tracker_.record(*report, *source, session ? *session : "default", clock_());
    refresh();
}

void AgentMonitor::refresh() {
    const double now = clock_();
    tracker_.prune(now);
    PerTool perTool;
    for (auto tool : allAgentTools) {
        const auto source = toString(tool);
        perTool[tool] = {tracker_.activity(now, source), tracker_.sessionCount(source, now)};
    }
    perTool_ = std::move(perTool);
    auto observers = refreshObservers_;
    for (auto& [id, observer] : observers) {
        observer();
    }
    if (activity_.set(tracker_.activity(now)) && onChange_) {
        onChange_(activity_.get());
    }
}

void AgentMonitor::tick() {
    timer_ = scheduler_.schedule(refreshIntervalS, [this] { tick(); });
    refresh();
}

}  // namespace lumelo
