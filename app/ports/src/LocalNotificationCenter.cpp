/*
 * Delivers each post synchronously to the in-process observers whose name matches exactly,
 * recording the post first so tests can read every post in order.
 */
#include "lumelo/ports/NotificationCenter.h"

namespace lumelo {

void LocalNotificationCenter::post(std::string_view name, const NotificationInfo& info) {
    posts_.push_back({std::string(name), info});
    // Because the copy is iterated, an observer removed during a post still hears that post, and
    // one added during it does not.
    auto observers = observers_;  // an observer may add or remove observers
    for (const auto& entry : observers) {
        if (entry.name == name) {
            entry.observer(info);
        }
    }
}

NotificationCenter::ObserverId LocalNotificationCenter::addObserver(std::string name,
                                                                    Observer observer) {
    // Ids count up from 1, so a stale id matches no later observer and removing it erases nothing.
    observers_.push_back({++lastId_, std::move(name), std::move(observer)});
    return lastId_;
}

void LocalNotificationCenter::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const Entry& entry) { return entry.id == id; });
}

}  // namespace lumelo
