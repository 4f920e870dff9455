/*
 * Wraps sd-bus connections and messages in owning pointers and runs short exchanges with the bus
 * daemon, each bounded by a steady-clock deadline. connectToBus opens a client connection to one
 * address. callBusDaemon sends one method call to the daemon and pumps that connection until the
 * answer arrives or the deadline passes. nameHasOwner uses callBusDaemon to ask whether a name is
 * owned. Each deadline becomes a fresh microsecond timeout at the moment of each wait, so later
 * steps get only the time that is left.
 */
#include "lumelo/platform/SdBus.h"

#include <systemd/sd-bus.h>

#include <algorithm>

#include "lumelo/contract/BusNames.h"

namespace lumelo {

namespace {

using Clock = std::chrono::steady_clock;

// A timeout for sd-bus, which reads 0 as its own default of 25 s.
std::uint64_t sdBusTimeout(std::chrono::microseconds timeout) {
    // A deadline already passed gives a zero or negative count; clamping it to 1 µs makes the call
    // expire almost at once instead of waiting 25 s (for example −300 µs becomes 1).
    return static_cast<std::uint64_t>(std::max<std::int64_t>(timeout.count(), 1));
}

// Recomputed at every call, so each successive wait gets only what remains of the same deadline.
std::uint64_t timeoutUntil(Clock::time_point deadline) {
    return sdBusTimeout(
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()));
}

}  // namespace

void SdBusCloser::operator()(sd_bus* bus) const {
    // sd_bus_close_unref closes the connection as well as dropping the reference.
    sd_bus_close_unref(bus);
}

void SdBusMessageReleaser::operator()(sd_bus_message* message) const {
    sd_bus_message_unref(message);
}

// Returns null on an empty address or when any setup step fails. From the next lines on, `bus`
// owns the raw handle, so every early return frees it. Bus-client mode makes sd-bus do the hello
// that gives the connection its unique name.
SdBusPtr connectToBus(const std::string& address,
                      std::optional<std::chrono::microseconds> callTimeout) {
    sd_bus* raw = nullptr;
    if (address.empty() || sd_bus_new(&raw) < 0) {
        return nullptr;
    }
    SdBusPtr bus(raw);
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 ||
        (callTimeout && sd_bus_set_method_call_timeout(raw, sdBusTimeout(*callTimeout)) < 0) ||
        sd_bus_start(raw) < 0) {
        return nullptr;
    }
    return bus;
}

// Returns the reply only for a method return. An error reply, a failed send or a passed deadline
// all give null.
SdBusMessagePtr callBusDaemon(sd_bus* bus, const char* interface, const char* member,
                              const char* argument, Clock::time_point deadline) {
    sd_bus_message* raw = nullptr;
    if (sd_bus_message_new_method_call(bus, &raw, bus::daemonName, bus::daemonPath, interface,
                                       member) < 0) {
        return nullptr;
    }
    SdBusMessagePtr call(raw);
    struct Answer {
        bool arrived = false;
        SdBusMessagePtr reply;
    } answer;
    // Captureless, so it converts to the plain function pointer sd-bus takes; it reaches `answer`
    // through the userdata pointer. An error reply still sets `arrived` but leaves `reply` empty,
    // which makes the caller return null.
    auto noteAnswer = [](sd_bus_message* reply, void* into, sd_bus_error*) {
        auto* got = static_cast<Answer*>(into);
        got->arrived = true;
        if (!sd_bus_message_is_method_error(reply, nullptr)) {
            // An extra reference is taken because sd-bus drops its own once the callback returns.
            got->reply.reset(sd_bus_message_ref(reply));
        }
        return 0;
    };
    sd_bus_slot* slot = nullptr;  // ours: unreferencing it drops the callback with `answer`
    if ((argument != nullptr && sd_bus_message_append(raw, "s", argument) < 0) ||
        sd_bus_call_async(bus, &slot, raw, noteAnswer, &answer, timeoutUntil(deadline)) < 0) {
        return nullptr;
    }
    // Unreferencing the slot on every return path cancels the pending call. Otherwise the callback
    // could later write into `answer` after it has left scope.
    const std::unique_ptr<sd_bus_slot, sd_bus_slot* (*)(sd_bus_slot*)> pending(slot,
                                                                               sd_bus_slot_unref);
    while (!answer.arrived) {
        const int processed = sd_bus_process(bus, nullptr);
        // The deadline is checked after every processing step. A stream of unrelated incoming
        // messages therefore cannot keep this loop running past it.
        if (processed < 0 || Clock::now() >= deadline) {
            return nullptr;
        }
        // Zero means nothing was left to do, so it blocks on the socket for the remaining time.
        if (processed == 0 && sd_bus_wait(bus, timeoutUntil(deadline)) < 0) {
            return nullptr;
        }
    }
    return std::move(answer.reply);
}

// nullopt means no usable answer (no reply, or one that is not a boolean), which is kept apart
// from a plain false.
std::optional<bool> nameHasOwner(sd_bus* bus, const char* name, Clock::time_point deadline) {
    const auto reply =
        callBusDaemon(bus, bus::daemonInterface, bus::nameHasOwnerMember, name, deadline);
    int hasOwner = 0;
    if (!reply || sd_bus_message_read(reply.get(), "b", &hasOwner) < 0) {
        return std::nullopt;
    }
    return hasOwner != 0;
}

}  // namespace lumelo
