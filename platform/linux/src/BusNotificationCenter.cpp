#include "lumelo/platform/BusNotificationCenter.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include "lumelo/contract/BusNames.h"

namespace lumelo {

BusNotificationCenter::BusNotificationCenter(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

BusNotificationCenter::~BusNotificationCenter() {
    if (listening_) {
        bus_.disconnect(QString(), QString(), bus::notificationsInterface, bus::postedMember, this,
                        SLOT(onPosted(QDBusMessage)));
    }
}

void BusNotificationCenter::post(std::string_view name, const NotificationInfo& info) {
    auto message = QDBusMessage::createSignal(bus::notificationsPath, bus::notificationsInterface,
                                              bus::postedMember);
    message << QString::fromUtf8(name.data(), qsizetype(name.size())) << toVariantMap(info);
    bus_.send(message);
}

NotificationCenter::ObserverId BusNotificationCenter::addObserver(std::string name,
                                                                  Observer observer) {
    if (!listening_) {
        listening_ = bus_.connect(QString(), QString(), bus::notificationsInterface,
                                  bus::postedMember, this, SLOT(onPosted(QDBusMessage)));
    }
    observers_.push_back({++lastId_, std::move(name), std::move(observer)});
    return lastId_;
}

void BusNotificationCenter::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const Entry& entry) { return entry.id == id; });
}

bool BusNotificationCenter::flush(int timeoutMs) {
    auto ping = QDBusMessage::createMethodCall(bus::daemonName, bus::daemonPath, bus::peerInterface,
                                               bus::pingMember);
    auto reply = bus_.call(ping, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void BusNotificationCenter::onPosted(const QDBusMessage& message) {
    if (message.signature() != bus::postedSignature) {
        return;
    }
    const auto arguments = message.arguments();
    const auto name = arguments.at(0).toString().toStdString();
    const auto info = fromVariantMap(qdbus_cast<QVariantMap>(arguments.at(1)));
    auto observers = observers_;  // an observer may add or remove observers
    for (const auto& entry : observers) {
        if (entry.name == name) {
            entry.observer(info);
        }
    }
}

QVariantMap BusNotificationCenter::toVariantMap(const NotificationInfo& info) {
    QVariantMap map;
    for (const auto& [key, value] : info) {
        QVariant variant;
        if (auto* text = std::get_if<std::string>(&value)) {
            variant = QString::fromStdString(*text);
        } else if (auto* flag = std::get_if<bool>(&value)) {
            variant = *flag;
        } else if (auto* integer = std::get_if<std::int64_t>(&value)) {
            variant = qint64(*integer);
        } else if (auto* number = std::get_if<double>(&value)) {
            variant = *number;
        } else {
            continue;  // nothing to send for a value of no known type
        }
        map.insert(QString::fromStdString(key), variant);
    }
    return map;
}

NotificationInfo BusNotificationCenter::fromVariantMap(const QVariantMap& map) {
    NotificationInfo info;
    for (auto it = map.begin(); it != map.end(); ++it) {
        NotificationValue value;
        switch (it.value().metaType().id()) {
            case QMetaType::QString:
                value = it.value().toString().toStdString();
                break;
            case QMetaType::Bool:
                value = it.value().toBool();
                break;
            case QMetaType::UChar:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
                value = std::int64_t(it.value().toLongLong());
                break;
            case QMetaType::Double:
                value = it.value().toDouble();
                break;
            default:
                break;  // stays monostate: present, but of no type we read
        }
        info.emplace(it.key().toStdString(), std::move(value));
    }
    return info;
}

}  // namespace lumelo
