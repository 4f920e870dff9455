#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class QDBusPendingCallWatcher;

namespace lumelo {

// One setting of the XDG Settings portal (org.freedesktop.portal.Settings):
// read once at start without waiting for it (ReadOne, or Read on older
// portals), then followed through SettingChanged. The handler hears the
// value, unwrapped from its variants, once it is known and at every change;
// a missing portal or key is an invalid value.
class PortalSetting final : public QObject {
    Q_OBJECT

  public:
    PortalSetting(QDBusConnection sessionBus, QString nameSpace, QString key,
                  QObject* parent = nullptr);

    void setHandler(std::function<void(const QVariant& value)> handler);

  private slots:
    void settingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

  private:
    void read(const QString& method);
    void readFinished(QDBusPendingCallWatcher* call, const QString& method);
    void update(const QVariant& value);

    QDBusConnection bus_;
    QString nameSpace_;
    QString key_;
    std::function<void(const QVariant&)> handler_;
    QVariant value_;
    bool known_ = false;
    // A change heard before the first reading answered wins over it.
    bool changed_ = false;
};

}  // namespace lumelo
