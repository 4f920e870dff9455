#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumelo::session_bus {

// The session bus as every other client finds it: the address in the
// environment, else the per-user socket in the runtime directory.
std::optional<std::string> address();

// One entry of a notification's user info; the value travels as a string.
struct Entry {
    const char* key;
    std::string value;
};

enum class Posted {
    yes,      // the bus has routed it
    noOwner,  // not posted: nobody owns the name it was meant for
    no,       // not posted, or not known to have left: no bus, a refusal, the deadline
};

// Posts the notification `name` with `entries` on the user's session bus and
// waits until the bus has routed it, so that the caller may exit right away.
// With `onlyFor`, posts only while that bus name has an owner. The whole
// exchange (connect, hello, the owner check, the signal, a ping to the bus)
// ends by `deadline`. Text the bus cannot carry (not UTF-8, a NUL inside)
// means nothing is posted.
Posted postNotification(std::string_view name, const std::vector<Entry>& entries,
                        const char* onlyFor, std::chrono::steady_clock::time_point deadline);

}  // namespace lumelo::session_bus
