#pragma once

#include <chrono>
#include <functional>

#include "HookCommand.h"

namespace lumelo::hook {

// Hands one report on within `budget`; true when it was taken. Must not throw.
using Deliver = std::function<bool(const AgentNotification&, std::chrono::milliseconds budget)>;

// One run of the hook as a process, whichever way its reports travel: the
// words and standard input (bounded in size and time), the usage text, at
// most one report handed to `deliver` within a budget the agent can wait
// for, and a detached helper that keeps trying for a report that must arrive
// when the way was too busy to take it in time. Returns 0, always.
int runHookProcess(int argc, char** argv, const Deliver& deliver);

}  // namespace lumelo::hook
