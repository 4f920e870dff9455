#include "AgentNotification.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "lumelo/contract/BusNames.h"

namespace lumelo::hook {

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

std::uint64_t microsecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0;
}

// A timeout for sd-bus, which reads 0 as its own default of 25 s.
std::uint64_t timeoutUntil(Clock::time_point deadline) {
    return std::max<std::uint64_t>(microsecondsUntil(deadline), 1);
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

// The session bus as every other client finds it: the address in the
// environment, else the per-user socket in the runtime directory.
std::optional<std::string> sessionBusAddress() {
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

bool carriesNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

int appendEntry(sd_bus_message* message, const char* key, const std::string& value) {
    return sd_bus_message_append(message, "{sv}", key, "s", value.c_str());
}

MessagePtr agentSignal(sd_bus* bus, const AgentReport& report) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_signal(bus, &raw, bus::notificationsPath, bus::notificationsInterface,
                                  bus::postedMember) < 0) {
        return nullptr;
    }
    MessagePtr message(raw);
    // sd-bus rejects text that is not valid UTF-8, so a bad word stops here.
    const bool built = sd_bus_message_append(raw, "s", bus::agentNotification) >= 0 &&
                       sd_bus_message_open_container(raw, 'a', "{sv}") >= 0 &&
                       appendEntry(raw, "source", report.source) >= 0 &&
                       appendEntry(raw, "state", report.state) >= 0 &&
                       appendEntry(raw, "session", report.session) >= 0 &&
                       // The transcript is a hint: one the bus cannot carry is left out.
                       (report.transcript.empty() || carriesNul(report.transcript) ||
                        appendEntry(raw, "transcript", report.transcript) >= 0) &&
                       sd_bus_message_close_container(raw) >= 0;
    return built ? std::move(message) : nullptr;
}

int noteAnswer(sd_bus_message* /*reply*/, void* answered, sd_bus_error* /*error*/) {
    *static_cast<bool*>(answered) = true;
    return 0;
}

}  // namespace

void postAgentNotification(const AgentReport& report, std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    // D-Bus text cannot hold a NUL; cutting the text there would report
    // a different session, so such a report is not posted at all.
    if (carriesNul(report.source) || carriesNul(report.state) || carriesNul(report.session)) {
        return;
    }
    const auto address = sessionBusAddress();
    if (!address) {
        return;
    }

    // Built by hand rather than with sd_bus_open_user so that nothing below
    // waits without the deadline: connecting and the hello are asynchronous.
    bool answered = false;  // outlives the bus, which holds the ping's callback
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) {
        return;
    }
    BusPtr bus(raw);
    if (sd_bus_set_address(raw, address->c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        sd_bus_set_method_call_timeout(raw, timeoutUntil(deadline)) < 0 || sd_bus_start(raw) < 0) {
        return;
    }

    MessagePtr signal = agentSignal(raw, report);
    if (!signal || sd_bus_send(raw, signal.get(), nullptr) < 0) {
        return;
    }

    // The bus handles one client's messages in order, so its answer to a
    // ping sent after the signal means the signal has been routed.
    sd_bus_message* ping = nullptr;
    if (sd_bus_message_new_method_call(raw, &ping, bus::daemonName, bus::daemonPath,
                                       bus::peerInterface, bus::pingMember) < 0) {
        return;
    }
    MessagePtr pingOwner(ping);
    if (sd_bus_call_async(raw, nullptr, ping, noteAnswer, &answered, timeoutUntil(deadline)) < 0) {
        return;
    }

    while (!answered) {
        const int processed = sd_bus_process(raw, nullptr);
        if (processed < 0) {
            return;
        }
        const std::uint64_t left = microsecondsUntil(deadline);
        if (left == 0) {
            return;
        }
        if (processed == 0 && sd_bus_wait(raw, left) < 0) {
            return;
        }
    }
}

}  // namespace lumelo::hook
