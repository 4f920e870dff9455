#include "lumelo/platform/SessionBusPost.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>

#include "lumelo/contract/BusNames.h"
#include "lumelo/platform/SdBus.h"

namespace lumelo::session_bus {

namespace {

using Clock = std::chrono::steady_clock;

// A path inside a bus address escapes everything but a few safe characters.
std::string escapedAddressValue(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        const bool safe = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '/' ||
                          c == '.' || c == '\\';
        if (safe) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xf];
        }
    }
    return escaped;
}

bool carriesNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

SdBusMessagePtr notificationSignal(sd_bus* bus, const std::string& name,
                                   const std::vector<Entry>& entries) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_signal(bus, &raw, bus::notificationsPath, bus::notificationsInterface,
                                  bus::postedMember) < 0) {
        return nullptr;
    }
    SdBusMessagePtr message(raw);
    // sd-bus rejects text that is not valid UTF-8, so a bad word stops here.
    bool built = sd_bus_message_append(raw, "s", name.c_str()) >= 0 &&
                 sd_bus_message_open_container(raw, 'a', "{sv}") >= 0;
    for (const auto& entry : entries) {
        built =
            built && sd_bus_message_append(raw, "{sv}", entry.key, "s", entry.value.c_str()) >= 0;
    }
    built = built && sd_bus_message_close_container(raw) >= 0;
    return built ? std::move(message) : nullptr;
}

}  // namespace

std::optional<std::string> address() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && *address != '\0') {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && *runtime != '\0') {
        return "unix:path=" + escapedAddressValue(runtime) + "/bus";
    }
    return std::nullopt;
}

Posted postNotification(std::string_view name, const std::vector<Entry>& entries,
                        const char* onlyFor, Clock::time_point deadline) {
    // D-Bus text cannot hold a NUL; cutting the text there would say
    // something else, so such a notification is not posted at all.
    if (carriesNul(name) || std::any_of(entries.begin(), entries.end(), [](const Entry& entry) {
            return carriesNul(entry.value);
        })) {
        return Posted::no;
    }
    const auto busAddress = address();
    if (!busAddress) {
        return Posted::no;
    }

    // Every step is bounded by the deadline: connecting and the hello are
    // asynchronous, and the calls below wait for their answers until then.
    const auto bus = connectToBus(
        *busAddress,
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()));
    if (!bus) {
        return Posted::no;
    }
    if (onlyFor != nullptr) {
        const auto hasOwner = nameHasOwner(bus.get(), onlyFor, deadline);
        if (!hasOwner) {
            return Posted::no;
        }
        if (!*hasOwner) {
            return Posted::noOwner;
        }
    }

    const auto signal = notificationSignal(bus.get(), std::string(name), entries);
    if (!signal || sd_bus_send(bus.get(), signal.get(), nullptr) < 0) {
        return Posted::no;
    }
    // The bus handles one client's messages in order, so its answer to a
    // ping sent after the signal means the signal has been routed.
    if (!callBusDaemon(bus.get(), bus::peerInterface, bus::pingMember, nullptr, deadline)) {
        return Posted::no;
    }
    return Posted::yes;
}

}  // namespace lumelo::session_bus
