#pragma once

#include <string_view>

namespace lumelo {

// Whether the agent named by a hook event's "agentProcess" text ("<pid>
// <start ticks> <pid namespace inode>", as lumelo-hook sends it) is known to
// be gone: no such process, a zombie, or another process that took its pid
// since (a different start time). False whenever it cannot be told: text of
// another form, or an agent in another pid namespace (a container), whose
// pids mean nothing here. Reads /proc; cheap enough for thousands a tick.
bool agentProcessGone(std::string_view agentProcess);

}  // namespace lumelo
