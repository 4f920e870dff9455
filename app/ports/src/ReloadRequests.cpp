/*
 * Subscribes one observer to the target's reload notification and filters by "kind": absent means
 * every kind, text equal to the target's kind matches, and anything else, a non-text value
 * included, is ignored.
 */
#include "lumelo/ports/ReloadRequests.h"

#include "lumelo/contract/BusNames.h"

namespace lumelo {

NotificationCenter::ObserverId observeReloads(NotificationCenter& center, ReloadTarget target,
                                              std::function<void()> reload) {
    const bool widget = target == ReloadTarget::widget;
    const std::string_view kind = widget ? bus::widgetKind : bus::powerControlKind;
    return center.addObserver(
        widget ? bus::reloadTimelinesNotification : bus::reloadControlsNotification,
        [kind, reload = std::move(reload)](const NotificationInfo& info) {
            // Presence is tested with find, since notificationText gives nullptr both for an
            // absent key and for a non-text one, which must be told apart here.
            if (info.find("kind") == info.end()) {
                reload();
            } else if (const auto* named = notificationText(info, "kind");
                       named && *named == kind) {
                reload();
            }
        });
}

}  // namespace lumelo
