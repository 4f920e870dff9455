#include "lumelo/platform/BusNotificationCenter.h"

#include <systemd/sd-bus.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdint>
#include <optional>

#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/SdBus.h"
#include "lumelo/platform/SessionBusPost.h"

namespace lumelo {

namespace {

// Notifications handled in one go before the event loop gets a turn (a
// signal to quit, a call on the bus, a timer): a few milliseconds' worth.
constexpr int maxPerTurn = 2000;

// Waiting for the bus to take the match rule; a bus that does not answer
// in this time leaves this process deaf to notifications, not frozen.
constexpr std::chrono::seconds matchTimeout{5};

// A basic value of `type`, read as `Wire` (what sd-bus fills in for it) and
// kept as `Kept`: every whole number as a 64-bit one, a boolean (an int on
// the wire) as a bool.
template <typename Wire, typename Kept = std::int64_t>
std::optional<NotificationValue> readBasic(sd_bus_message* message, char type) {
    Wire wire{};
    if (sd_bus_message_read_basic(message, type, &wire) < 0) {
        return std::nullopt;
    }
    return NotificationValue(Kept(wire));
}

// One variant's value: text, true/false, a whole number or a double; any
// other type (nested ones included) is present but untyped.
std::optional<NotificationValue> readVariant(sd_bus_message* message) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, nullptr, &contents) < 0 || contents == nullptr ||
        sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, contents) < 0) {
        return std::nullopt;
    }
    std::optional<NotificationValue> value;
    const char type = contents[1] == '\0' ? contents[0] : '\0';
    switch (type) {
        case SD_BUS_TYPE_STRING:
            value = readBasic<const char*, std::string>(message, type);
            break;
        case SD_BUS_TYPE_BOOLEAN:
            value = readBasic<int, bool>(message, type);
            break;
        case SD_BUS_TYPE_BYTE:
            value = readBasic<std::uint8_t>(message, type);
            break;
        case SD_BUS_TYPE_INT16:
            value = readBasic<std::int16_t>(message, type);
            break;
        case SD_BUS_TYPE_UINT16:
            value = readBasic<std::uint16_t>(message, type);
            break;
        case SD_BUS_TYPE_INT32:
            value = readBasic<std::int32_t>(message, type);
            break;
        case SD_BUS_TYPE_UINT32:
            value = readBasic<std::uint32_t>(message, type);
            break;
        case SD_BUS_TYPE_INT64:
            value = readBasic<std::int64_t>(message, type);
            break;
        case SD_BUS_TYPE_DOUBLE:
            value = readBasic<double, double>(message, type);
            break;
        default:
            if (sd_bus_message_skip(message, contents) >= 0) {
                value = NotificationValue(std::monostate());
            }
            break;
    }
    if (!value || sd_bus_message_exit_container(message) < 0) {
        return std::nullopt;
    }
    return value;
}

// The user info, read after the name; empty when the message is malformed.
std::optional<NotificationInfo> readInfo(sd_bus_message* message) {
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") < 0) {
        return std::nullopt;
    }
    NotificationInfo info;
    for (;;) {
        const int entered = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv");
        if (entered < 0) {
            return std::nullopt;
        }
        if (entered == 0) {
            break;
        }
        const char* key = nullptr;
        if (sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &key) < 0) {
            return std::nullopt;
        }
        auto value = readVariant(message);
        if (!value || sd_bus_message_exit_container(message) < 0) {
            return std::nullopt;
        }
        info.insert_or_assign(key, std::move(*value));  // a repeated key: the last one holds
    }
    if (sd_bus_message_exit_container(message) < 0) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

BusNotificationCenter::BusNotificationCenter(QDBusConnection bus, std::string listenAddress,
                                             QObject* parent)
    : QObject(parent), bus_(std::move(bus)), listenAddress_(std::move(listenAddress)) {}

BusNotificationCenter::~BusNotificationCenter() {
    stopped_ = true;
    closeListener();
}

void BusNotificationCenter::post(std::string_view name, const NotificationInfo& info) {
    auto message = QDBusMessage::createSignal(bus::notificationsPath, bus::notificationsInterface,
                                              bus::postedMember);
    message << QString::fromUtf8(name.data(), qsizetype(name.size())) << toVariantMap(info);
    bus_.send(message);
}

NotificationCenter::ObserverId BusNotificationCenter::addObserver(std::string name,
                                                                  Observer observer) {
    listen();
    observers_.push_back({++lastId_, std::move(name), std::move(observer)});
    return lastId_;
}

void BusNotificationCenter::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const Entry& entry) { return entry.id == id; });
}

void BusNotificationCenter::listen() {
    if (listener_ || stopped_) {
        return;  // listening already, or never again
    }
    const auto address =
        listenAddress_.empty() ? session_bus::address() : std::optional(listenAddress_);
    auto bus = address ? connectToBus(*address, matchTimeout) : nullptr;
    auto onPosted = [](sd_bus_message* message, void* self, sd_bus_error*) {
        static_cast<BusNotificationCenter*>(self)->onPosted(message);
        return 0;
    };
    // The match rule in place before this returns: whoever posts after
    // adding an observer may count on it being heard.
    if (!bus ||
        sd_bus_match_signal(bus.get(), nullptr, nullptr, nullptr, bus::notificationsInterface,
                            bus::postedMember, onPosted, this) < 0) {
        return;  // deaf, as without a bus; the next observer tries again
    }
    listener_ = std::move(bus);
    readable_ = new QSocketNotifier(sd_bus_get_fd(listener_.get()), QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &BusNotificationCenter::drain);
    // What arrived while the rule was added waits inside sd-bus already.
    QMetaObject::invokeMethod(this, &BusNotificationCenter::drain, Qt::QueuedConnection);
}

void BusNotificationCenter::closeListener() {
    if (draining_) {
        return;  // drain() closes it once sd-bus has let go of the message at hand
    }
    if (readable_) {
        // Possibly inside its own signal: gone once the event loop has a turn.
        readable_->setEnabled(false);
        readable_->deleteLater();
        readable_ = nullptr;
    }
    listener_.reset();
}

void BusNotificationCenter::stopListening() {
    stopped_ = true;
    if (readable_) {
        readable_->setEnabled(false);
    }
    closeListener();
    QCoreApplication::removePostedEvents(this);
    observers_.clear();
}

void BusNotificationCenter::drain() {
    if (!listener_ || draining_) {
        return;
    }
    draining_ = true;
    int handled = 0;
    int processed = 1;
    while (!stopped_ && processed > 0 && handled < maxPerTurn) {
        processed = sd_bus_process(listener_.get(), nullptr);
        ++handled;
    }
    draining_ = false;
    if (stopped_ || processed < 0) {
        // Told to stop, or the bus went away: nothing more will be heard.
        closeListener();
        return;
    }
    if (processed > 0) {
        // More may wait in sd-bus's own queue, where the socket notifier
        // does not see it: go on once other events had their turn.
        QMetaObject::invokeMethod(this, &BusNotificationCenter::drain, Qt::QueuedConnection);
    }
}

void BusNotificationCenter::onPosted(sd_bus_message* message) {
    const char* name = nullptr;
    if (!stopped_ && sd_bus_message_has_signature(message, bus::postedSignature) > 0 &&
        sd_bus_message_read_basic(message, SD_BUS_TYPE_STRING, &name) >= 0) {
        deliver(name, message);
    }
}

void BusNotificationCenter::deliver(const char* name, sd_bus_message* message) {
    // Copy only what matches: an observer may add or remove observers, and
    // a flood of notifications must not cost a copy of all of them each.
    std::vector<Observer> matching;
    for (const auto& entry : observers_) {
        if (entry.name == name) {
            matching.push_back(entry.observer);
        }
    }
    if (matching.empty()) {
        return;
    }
    const auto info = readInfo(message);
    if (!info) {
        return;
    }
    for (const auto& observer : matching) {
        observer(*info);
    }
}

bool BusNotificationCenter::flush(int timeoutMs) {
    auto ping = QDBusMessage::createMethodCall(bus::daemonName, bus::daemonPath, bus::peerInterface,
                                               bus::pingMember);
    auto reply = bus_.call(ping, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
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

}  // namespace lumelo
