/*
 * Follows one key of the desktop portal's Settings interface. The constructor subscribes to
 * SettingChanged and starts an asynchronous ReadOne, falling back to Read on portals that reject
 * it. Once a change signal has arrived, a later read reply is ignored, so it can't overwrite newer
 * data. update stores the value and calls the handler only for the first value or a different one,
 * and setHandler replays a known value.
 */
#include "lumelo/platform/PortalSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumelo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The value inside any number of variant wrappings (Read wraps it twice).
QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

PortalSetting::PortalSetting(QDBusConnection sessionBus, QString nameSpace, QString key,
                             QObject* parent)
    : QObject(parent),
      bus_(std::move(sessionBus)),
      nameSpace_(std::move(nameSpace)),
      key_(std::move(key)) {
    if (!bus_.isConnected()) {
        // No value can arrive without a bus, so the setting counts as known at once and setHandler
        // still calls the handler.
        known_ = true;
        return;
    }
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                 this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void PortalSetting::setHandler(std::function<void(const QVariant& value)> handler) {
    handler_ = std::move(handler);
    if (handler_ && known_) {
        handler_(value_);
    }
}

void PortalSetting::read(const QString& method) {
    auto message =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    message << nameSpace_ << key_;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) { readFinished(finished, method); });
}

void PortalSetting::readFinished(QDBusPendingCallWatcher* call, const QString& method) {
    // deleteLater because the watcher is still inside its finished emission.
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (changed_) {
        return;
    }
    if (reply.isError()) {
        // Portals before version 2 only know Read.
        if (method == QLatin1String("ReadOne") &&
            reply.error().type() == QDBusError::UnknownMethod) {
            read(QStringLiteral("Read"));
            return;
        }
        // Any other error still ends the read, reported as an empty QVariant.
        update({});
        return;
    }
    update(unwrapped(QVariant::fromValue(reply.value())));
}

void PortalSetting::settingChanged(const QString& nameSpace, const QString& key,
                                   const QDBusVariant& value) {
    if (nameSpace != nameSpace_ || key != key_) {
        return;
    }
    changed_ = true;
    update(unwrapped(value.variant()));
}

void PortalSetting::update(const QVariant& value) {
    // known_ is checked so the first value is reported even when it equals the empty value_ held
    // before it.
    const bool news = !known_ || value != value_;
    known_ = true;
    value_ = value;
    if (news && handler_) {
        handler_(value);
    }
}

}  // namespace lumelo
