/*
 * Wraps the reduced-motion and color-scheme settings of the desktop portal. Each is read through a
 * PortalSetting and turned into a bool or a ColorSchemeWish. report forwards a value only when it
 * differs from the last one kept. setHandler replays the last known value at once, so a handler
 * installed late still learns the current state.
 */
#include "lumelo/platform/PortalMotionPreference.h"

namespace lumelo {

namespace {

const QString appearance = QStringLiteral("org.freedesktop.appearance");

// A number of the portal's: an unsigned 32-bit integer, nothing else.
std::optional<uint> number(const QVariant& value) {
    if (value.userType() != QMetaType::UInt) {
        return std::nullopt;
    }
    return value.toUInt();
}

// Tells `handler` of `value` when it is news.
template <typename T>
void report(std::optional<T>& last, T value, const std::function<void(T)>& handler) {
    if (last == value) {
        return;
    }
    last = value;
    if (handler) {
        handler(value);
    }
}

}  // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent),
      setting_(std::move(sessionBus), appearance, QStringLiteral("reduced-motion")) {
    // Only an unsigned 1 counts as reduced; a missing, differently typed or other value gives
    // false.
    setting_.setHandler(
        [this](const QVariant& value) { report(reduced_, number(value) == 1u, handler_); });
}

void PortalMotionPreference::setHandler(std::function<void(bool reduced)> handler) {
    handler_ = std::move(handler);
    if (handler_ && reduced_) {
        handler_(*reduced_);
    }
}

PortalColorScheme::PortalColorScheme(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), setting_(std::move(sessionBus), appearance, QStringLiteral("color-scheme")) {
    setting_.setHandler([this](const QVariant& value) {
        const std::optional<uint> n = number(value);
        // 1 is dark and 2 light; anything else, including a missing or wrongly typed value, is
        // noPreference.
        const ColorSchemeWish wish = n == 1u   ? ColorSchemeWish::dark
                                     : n == 2u ? ColorSchemeWish::light
                                               : ColorSchemeWish::noPreference;
        report(wish_, wish, handler_);
    });
}

void PortalColorScheme::setHandler(std::function<void(ColorSchemeWish wish)> handler) {
    handler_ = std::move(handler);
    if (handler_ && wish_) {
        handler_(*wish_);
    }
}

}  // namespace lumelo
