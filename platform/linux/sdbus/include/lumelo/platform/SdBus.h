#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct sd_bus;
struct sd_bus_message;

namespace lumelo {

struct SdBusCloser {
    void operator()(sd_bus* bus) const;
};
// A bus connection of our own, closed when let go.
using SdBusPtr = std::unique_ptr<sd_bus, SdBusCloser>;

struct SdBusMessageReleaser {
    void operator()(sd_bus_message* message) const;
};
using SdBusMessagePtr = std::unique_ptr<sd_bus_message, SdBusMessageReleaser>;

// A client connection to the bus at `address`, started: connecting and the
// hello go on asynchronously. With `callTimeout`, that bounds the
// authentication and becomes the default timeout of method calls (sd-bus's
// own is 25 s). Null when the connection can't be set up.
SdBusPtr connectToBus(const std::string& address,
                      std::optional<std::chrono::microseconds> callTimeout = std::nullopt);

// Calls `member` of the bus daemon, with `argument` as its one text argument
// when given, and waits for the answer until `deadline`, processing the
// connection itself (so its start, too, ends by then). The reply, or null
// for an error or no answer in time.
SdBusMessagePtr callBusDaemon(sd_bus* bus, const char* interface, const char* member,
                              const char* argument, std::chrono::steady_clock::time_point deadline);

// Whether `name` has an owner on the bus, answered by `deadline`; empty when
// the bus did not answer in time or refused.
std::optional<bool> nameHasOwner(sd_bus* bus, const char* name,
                                 std::chrono::steady_clock::time_point deadline);

}  // namespace lumelo
