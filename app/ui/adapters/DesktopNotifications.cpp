/*
 * Sends desktop notifications as asynchronous D-Bus Notify calls, one at a time. The id in each
 * answer is stored in shown_ and passed as the replaced id of the next call. show() drops the
 * request when the bus is down and parks it in next_ while a call is pending. The answer's handler
 * clears asking_ and sends what is parked.
 */
#include "ui/adapters/DesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace lumelo {

namespace {
// The app's desktop entry, whose icon and name the desktop shows.
constexpr const char* desktopEntry = "com.quarnfield.lumelo";
}  // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifications::show(const QString& summary, const QString& body) {
    if (!bus_.isConnected()) {
        return;
    }
    if (asking_) {
        next_.emplace(summary, body);
        return;
    }
    send(summary, body);
}

void DesktopNotifications::send(const QString& summary, const QString& body) {
    asking_ = true;
    auto call =
        QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                       QString::fromLatin1(service), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
    // The arguments follow Notify's signature: app name, the id to replace (0 asks for a new one),
    // app icon, summary, body, no actions, hints, and -1, which leaves the timeout to the server.
    call << QStringLiteral("Lumelo") << shown_ << QString::fromLatin1(desktopEntry) << summary
         << body << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* done) {
                QDBusPendingReply<uint> reply = *done;
                // An error reply keeps the old id, so the next notification still replaces the
                // last one the server named.
                if (reply.isValid()) {
                    shown_ = reply.value();
                }
                done->deleteLater();
                // asking_ is cleared before the parked request is sent, so send() goes out at once
                // instead of parking it again. std::exchange empties next_ before that, so the
                // same request cannot be sent twice.
                asking_ = false;
                if (auto next = std::exchange(next_, std::nullopt)) {
                    send(next->first, next->second);
                }
            });
}

}  // namespace lumelo
