#include "lumelo/platform/PortalMotionPreference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace lumelo {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString reducedMotion = QStringLiteral("reduced-motion");

// The value inside any number of variant wrappings (Read wraps it twice).
QVariant unwrapped(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

bool asksForReducedMotion(const QVariant& wrapped) {
    const QVariant value = unwrapped(wrapped);
    return value.userType() == QMetaType::UInt && value.toUInt() == 1;
}

}  // namespace

PortalMotionPreference::PortalMotionPreference(QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), bus_(std::move(sessionBus)) {
    if (!bus_.isConnected()) {
        known_ = true;
        return;
    }
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"),
                 this, SLOT(settingChanged(QString, QString, QDBusVariant)));
    read(QStringLiteral("ReadOne"));
}

void PortalMotionPreference::setHandler(std::function<void(bool reduced)> handler) {
    handler_ = std::move(handler);
    if (handler_ && known_) {
        handler_(reduced_);
    }
}

void PortalMotionPreference::read(const QString& method) {
    auto message =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, method);
    message << appearance << reducedMotion;
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(call, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) { readFinished(finished, method); });
}

void PortalMotionPreference::readFinished(QDBusPendingCallWatcher* call, const QString& method) {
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
        update(false);
        return;
    }
    update(asksForReducedMotion(QVariant::fromValue(reply.value())));
}

void PortalMotionPreference::settingChanged(const QString& nameSpace, const QString& key,
                                            const QDBusVariant& value) {
    if (nameSpace != appearance || key != reducedMotion) {
        return;
    }
    changed_ = true;
    update(asksForReducedMotion(value.variant()));
}

void PortalMotionPreference::update(bool reduced) {
    const bool news = !known_ || reduced != reduced_;
    known_ = true;
    reduced_ = reduced;
    if (news && handler_) {
        handler_(reduced);
    }
}

}  // namespace lumelo
