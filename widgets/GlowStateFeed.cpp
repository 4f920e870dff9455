/*
 * Rereads the settings file and hands the parsed state to the display callback, both on demand and
 * on each widget reload request. The observer registered in the constructor captures this and is
 * removed in the destructor.
 */
#include "GlowStateFeed.h"

#include "lumelo/ports/ReloadRequests.h"

namespace lumelo {

GlowStateFeed::GlowStateFeed(std::filesystem::path settingsFile, NotificationCenter& notifications,
                             std::function<void(const GlowState&)> show)
    : file_(std::move(settingsFile)), notifications_(notifications), show_(std::move(show)) {
    observer_ = observeReloads(notifications_, ReloadTarget::widget, [this] { readNow(); });
}

GlowStateFeed::~GlowStateFeed() {
    notifications_.removeObserver(observer_);
}

void GlowStateFeed::readNow() {
    file_.reload();
    const SettingsStore& saved = file_;
    show_(GlowState::read(saved));
}

}  // namespace lumelo
