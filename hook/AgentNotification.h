#pragma once

#include <chrono>

#include "HookCommand.h"

namespace lumelo::hook {

// Posts `notification` as the agent notification on the user's session bus and
// waits until the bus has taken it, so that the caller may exit right away.
// The whole exchange (connect, hello, signal, a ping to the bus) ends within
// `budget`, answered or not. Every failure is quiet: no session bus, a bus
// that refuses or never answers, or a value the bus cannot carry (text that
// is not UTF-8 or contains a NUL) simply means nothing is posted.
void postAgentNotification(const AgentNotification& notification, std::chrono::milliseconds budget);

}  // namespace lumelo::hook
