#pragma once

#include <functional>

#include "lumelo/ports/NotificationCenter.h"

namespace lumelo {

// What the application asks to read its saved state afresh after a change:
// the desktop widget (timelines of the widget kind) or the power control
// (controls of the power kind).
enum class ReloadTarget { widget, powerControl };

// Calls `reload` for every reload request that concerns `target`: one naming
// its kind, or one for all kinds (no "kind" in the user info). A request
// naming another kind, or a "kind" that is not text, is not for it.
NotificationCenter::ObserverId observeReloads(NotificationCenter& center, ReloadTarget target,
                                              std::function<void()> reload);

}  // namespace lumelo
