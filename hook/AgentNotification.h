#pragma once

#include <chrono>
#include <string>

#include "HookCommand.h"
#include "lumelo/platform/SessionBusPost.h"

namespace lumelo::hook {

// Posts `report` as the agent notification on the user's session bus and
// waits until the bus has taken it, so that the caller may exit right away.
// `agentProcess` (agentProcess(), may be empty) goes along so that the app
// can end the session should the agent go without its `ended` arriving.
// With `onlyIfLumeloRuns`, posts only while a Lumelo owns its bus name
// (noOwner otherwise). The whole exchange (connect, hello, signal, a ping to
// the bus) ends within `budget`, answered or not. Every failure is quiet: no
// session bus, a bus that refuses or never answers, or a value the bus
// cannot carry (text that is not UTF-8 or contains a NUL) simply means
// nothing is posted.
session_bus::Posted postAgentNotification(const AgentNotification& report,
                                          const std::string& agentProcess,
                                          std::chrono::milliseconds budget,
                                          bool onlyIfLumeloRuns = false);

// The agent that started this run, as "<pid> <start> <pid namespace>": its
// process id, its start time (clock ticks after boot, as /proc shows it) and
// the inode of this run's pid namespace. The shells agents run hooks through
// (sh -c) are stepped over. Empty when it cannot be told.
std::string agentProcess();

}  // namespace lumelo::hook
