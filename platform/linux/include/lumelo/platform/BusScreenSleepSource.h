#pragma once

#include <QDBusConnection>
#include <QObject>

#include "lumelo/ports/ScreenSleepSource.h"

namespace lumelo {

// Screen sleep from the session's screen saver (org.freedesktop.ScreenSaver
// ActiveChanged) and from logind (PrepareForSleep on the system bus). Either
// bus may be missing; then that source is simply not heard.
class BusScreenSleepSource final : public QObject, public ScreenSleepSource {
    Q_OBJECT

  public:
    BusScreenSleepSource(QDBusConnection sessionBus, QDBusConnection systemBus,
                         QObject* parent = nullptr);

    void setHandlers(std::function<void()> didSleep, std::function<void()> didWake) override;

  private slots:
    void screenSaverActiveChanged(bool active);
    void prepareForSleep(bool sleeping);

  private:
    void update(bool asleep);

    std::function<void()> didSleep_;
    std::function<void()> didWake_;
    bool asleep_ = false;
};

}  // namespace lumelo
