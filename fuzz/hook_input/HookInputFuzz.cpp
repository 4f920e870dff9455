// The hook's standard input as an agent might write it, broken in every way.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "HookCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto notification =
        lumelo::hook::notificationFromEvent(lumelo::agent_wire::claude, input);
    if (notification) {
        const bool known = notification->state == "working" || notification->state == "waiting" ||
                           notification->state == "ended";
        if (notification->source != "claude" || !known) {
            __builtin_trap();
        }
    }
    return 0;
}
