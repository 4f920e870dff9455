/*
 * Keeps callbacks in a map ordered by (due time, id), plus an id-to-due-time index so that cancel
 * can find the queue entry.
 */
#include "lumelo/runtime/VirtualScheduler.h"

#include <algorithm>

namespace lumelo {

Scheduler::TimerId VirtualScheduler::schedule(double delayS, std::function<void()> fn) {
    const TimerId id = ++lastId_;
    const double due = nowS_ + std::max(delayS, 0.0);
    queue_.emplace(std::make_pair(due, id), std::move(fn));
    dueById_.emplace(id, due);
    return id;
}

void VirtualScheduler::cancel(TimerId id) {
    auto found = dueById_.find(id);
    if (found == dueById_.end()) {
        return;
    }
    queue_.erase({found->second, id});
    dueById_.erase(found);
}

void VirtualScheduler::advanceTo(double timeS) {
    // The front is read again on each pass, so callbacks that a callback schedules at or before
    // timeS run in this same call.
    while (!queue_.empty() && queue_.begin()->first.first <= timeS) {
        auto next = queue_.begin();
        nowS_ = std::max(nowS_, next->first.first);
        // Taken out of both maps before it runs, so fn may schedule or cancel freely.
        auto fn = std::move(next->second);
        dueById_.erase(next->first.second);
        queue_.erase(next);
        ++firedCount_;
        fn();
    }
    nowS_ = std::max(nowS_, timeS);
}

}  // namespace lumelo
