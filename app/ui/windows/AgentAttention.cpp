/*
 * Turns the agents feed into the tray's list of waiting sessions and, when switched on, a desktop
 * notification. Every changed() from the feed reruns sync(), which rebuilds the lines and notifies
 * only about a wait whose order is higher than any already told.
 */
#include "ui/windows/AgentAttention.h"

#include <algorithm>

namespace lumelo {

AgentAttention::AgentAttention(AgentsFeed& feed, SettingsStore& defaults, Notify notify,
                               QObject* parent)
    : QObject(parent), feed_(feed), defaults_(defaults), notify_(std::move(notify)) {
    connect(&feed_, &AgentsFeed::changed, this, &AgentAttention::sync);
    // The first sync fills the lines for waits that already exist.
    sync();
}

bool AgentAttention::notifies(const SettingsStore& defaults) {
    return defaults.boolValue(notifiesKey).value_or(false);
}

void AgentAttention::setNotifies(SettingsStore& defaults, bool on) {
    defaults.setValue(notifiesKey, on);
}

void AgentAttention::sync() {
    const std::vector<AgentWait> waits = feed_.waits();
    QStringList lines;
    for (const AgentWait& wait : waits) {
        lines << agent_text::waitLine(wait);
    }
    // Only the session that began to wait last is told: sessions that begin
    // together (one refresh) would otherwise replace each other at once.
    const auto latest =
        std::max_element(waits.begin(), waits.end(),
                         [](const AgentWait& a, const AgentWait& b) { return a.order < b.order; });
    // Order only grows. A wait that ends, or one older than the last told, never notifies again.
    // told_ advances even while notifications are off, so turning them on later replays nothing.
    if (latest != waits.end() && latest->order > told_) {
        told_ = latest->order;
        if (notify_ && notifies(defaults_)) {
            notify_(latest->displayName + QStringLiteral(" needs you"), latest->project);
        }
    }
    // Emits only on a real change, so feed refreshes that alter nothing are silent.
    if (lines != lines_) {
        lines_ = std::move(lines);
        emit linesChanged();
    }
}

}  // namespace lumelo
