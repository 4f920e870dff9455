#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

#include "lumelo/ports/MotionPreference.h"

class QDBusPendingCallWatcher;

namespace lumelo {

// The desktop's reduced-motion wish from the XDG Settings portal
// (org.freedesktop.portal.Settings, namespace org.freedesktop.appearance,
// key reduced-motion: 1 asks for reduced motion, 0 does not): read once at
// start without waiting for it (ReadOne, or Read on older portals), then
// followed through SettingChanged. A missing portal or key, or a value of
// another type, means no preference.
class PortalMotionPreference final : public QObject, public MotionPreference {
    Q_OBJECT

  public:
    explicit PortalMotionPreference(QDBusConnection sessionBus, QObject* parent = nullptr);

    void setHandler(std::function<void(bool reduced)> handler) override;
    bool reduced() const { return reduced_; }

  private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

  private:
    void read(const QString& method);
    void readFinished(QDBusPendingCallWatcher* call, const QString& method);
    void update(bool reduced);

    QDBusConnection bus_;
    std::function<void(bool)> handler_;
    bool reduced_ = false;
    bool known_ = false;
    // A change heard before the first reading answered wins over it.
    bool changed_ = false;
};

}  // namespace lumelo
