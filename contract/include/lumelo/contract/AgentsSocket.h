#pragma once

#include <cstddef>
#include <string_view>

// The agents socket: how agents on other machines (over an SSH forward, in a
// container) reach the running Lumelo. Each connection carries agent events
// as JSON objects, one per line, with the agent notification's keys
// (lumelo/contract/AgentWire.h: source, state, session) plus hostKey.
// Header-only, like the rest of the contract, so that lumelo-hook and its
// relay read it without linking anything of ours.
namespace lumelo::agents_socket {

// Where the running Lumelo listens: $XDG_RUNTIME_DIR/<folderName>/<fileName>,
// the folder 0700 and the socket 0600, both the user's own.
inline constexpr std::string_view folderName = "lumelo";
inline constexpr std::string_view fileName = "agents.sock";

// Where lumelo-hook looks for a forwarded socket on a machine where no
// Lumelo runs: $HOME/<remoteFolder>/<fileName>. A folder of the user's
// home, so that no other user can create it first, and a fixed path, so
// that an SSH RemoteForward line can name it:
//   RemoteForward /home/USER/.lumelo/agents.sock /run/user/UID/lumelo/agents.sock
inline constexpr std::string_view remoteFolder = ".lumelo";

// Overrides the forwarded socket's path; when set, lumelo-hook writes to
// that socket only and does not try the session bus.
inline constexpr const char* pathVariable = "LUMELO_AGENTS_SOCKET";

// Bounds the application keeps: a longer line closes its connection; more
// connections wait in the listen queue; a connection that says nothing for
// idleLimitMs, or sends more than maxLinesPerConnection lines, is closed.
inline constexpr std::size_t maxLineBytes = 16 * 1024;
inline constexpr int maxConnections = 16;
inline constexpr int listenBacklog = 64;
inline constexpr int maxLinesPerConnection = 64;
inline constexpr int idleLimitMs = 2000;
// A host name as the hook sends it: at most this long (HOST_NAME_MAX is 64
// on Linux; a little room for others).
inline constexpr std::size_t maxHostBytes = 255;
// A source or session identifier: at most this long, as the hook takes them.
inline constexpr std::size_t maxWordBytes = 256;

}  // namespace lumelo::agents_socket
