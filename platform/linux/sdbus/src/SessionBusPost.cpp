#include "lumelo/platform/SessionBusPost.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "lumelo/contract/BusNames.h"

namespace lumelo::session_bus {

namespace {

using Clock = std::chrono::steady_clock;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

struct MessageReleaser {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageReleaser>;

// What is left until `deadline` as a timeout for sd-bus, which reads 0 as its
// own default of 25 s.
std::uint64_t timeoutUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    return static_cast<std::uint64_t>(std::max<std::int64_t>(left, 1));
}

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

MessagePtr notificationSignal(sd_bus* bus, const std::string& name,
                              const std::vector<Entry>& entries) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_signal(bus, &raw, bus::notificationsPath, bus::notificationsInterface,
                                  bus::postedMember) < 0) {
        return nullptr;
    }
    MessagePtr message(raw);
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

// The answer to a call, once it came.
struct Answer {
    bool arrived = false;
    MessagePtr reply;
};

int noteAnswer(sd_bus_message* reply, void* answer, sd_bus_error* /*error*/) {
    auto* into = static_cast<Answer*>(answer);
    into->arrived = true;
    if (!sd_bus_message_is_method_error(reply, nullptr)) {
        into->reply.reset(sd_bus_message_ref(reply));
    }
    return 0;
}

// A method call to the bus daemon, answered without an error before
// `deadline`. Processes the connection itself, so that every step of it
// (authentication and hello included) ends by the deadline.
bool callDaemon(sd_bus* bus, const char* interface, const char* member, const char* owner,
                Clock::time_point deadline, Answer& answer) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, bus::daemonName, bus::daemonPath, interface,
                                       member) < 0) {
        return false;
    }
    MessagePtr call(raw);
    if ((owner != nullptr && sd_bus_message_append(raw, "s", owner) < 0) ||
        sd_bus_call_async(bus, nullptr, raw, noteAnswer, &answer, timeoutUntil(deadline)) < 0) {
        return false;
    }
    while (!answer.arrived) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0 || Clock::now() >= deadline) {
            return false;
        }
        if (processed == 0 && sd_bus_wait(bus, timeoutUntil(deadline)) < 0) {
            return false;
        }
    }
    return answer.reply != nullptr;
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

    // Built by hand rather than with sd_bus_open_user so that nothing waits
    // past the deadline: connecting and the hello are asynchronous, and every
    // call below is bounded by it.
    Answer owned;  // the answers outlive the bus, which holds their callbacks
    Answer pong;
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) {
        return Posted::no;
    }
    BusPtr bus(raw);
    if (sd_bus_set_address(raw, busAddress->c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_set_method_call_timeout(raw, timeoutUntil(deadline)) < 0 || sd_bus_start(raw) < 0) {
        return Posted::no;
    }

    if (onlyFor != nullptr) {
        int hasOwner = 0;
        if (!callDaemon(raw, bus::daemonInterface, bus::nameHasOwnerMember, onlyFor, deadline,
                        owned) ||
            sd_bus_message_read(owned.reply.get(), "b", &hasOwner) < 0) {
            return Posted::no;
        }
        if (!hasOwner) {
            return Posted::noOwner;
        }
    }

    MessagePtr signal = notificationSignal(raw, std::string(name), entries);
    if (!signal || sd_bus_send(raw, signal.get(), nullptr) < 0) {
        return Posted::no;
    }
    // The bus handles one client's messages in order, so its answer to a
    // ping sent after the signal means the signal has been routed.
    if (!callDaemon(raw, bus::peerInterface, bus::pingMember, nullptr, deadline, pong)) {
        return Posted::no;
    }
    return Posted::yes;
}

}  // namespace lumelo::session_bus
