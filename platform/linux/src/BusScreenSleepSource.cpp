/*
 * Turns two D-Bus signals into one asleep/awake state. The screen saver's ActiveChanged on the
 * session bus and the login manager's PrepareForSleep on the system bus both feed update().
 * update() calls the sleep or wake handler only when that shared state flips. A bus that isn't
 * connected adds no signals, and either handler may be empty.
 */
#include "lumelo/platform/BusScreenSleepSource.h"

namespace lumelo {

BusScreenSleepSource::BusScreenSleepSource(QDBusConnection sessionBus, QDBusConnection systemBus,
                                           QObject* parent)
    : QObject(parent) {
    // Screen savers publish on different paths (/ScreenSaver, /org/freedesktop/ScreenSaver).
    if (sessionBus.isConnected()) {
        // Empty service and path match ActiveChanged from any sender on any object path.
        sessionBus.connect(QString(), QString(), "org.freedesktop.ScreenSaver", "ActiveChanged",
                           this, SLOT(screenSaverActiveChanged(bool)));
    }
    if (systemBus.isConnected()) {
        systemBus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                          "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                          SLOT(prepareForSleep(bool)));
    }
}

void BusScreenSleepSource::setHandlers(std::function<void()> didSleep,
                                       std::function<void()> didWake) {
    didSleep_ = std::move(didSleep);
    didWake_ = std::move(didWake);
}

void BusScreenSleepSource::screenSaverActiveChanged(bool active) {
    update(active);
}

void BusScreenSleepSource::prepareForSleep(bool sleeping) {
    update(sleeping);
}

void BusScreenSleepSource::update(bool asleep) {
    // Both sources share one flag, so a repeat from either source, or the second source agreeing
    // with the first, fires nothing.
    if (asleep == asleep_) {
        return;
    }
    asleep_ = asleep;
    auto& handler = asleep ? didSleep_ : didWake_;
    if (handler) {
        handler();
    }
}

}  // namespace lumelo
