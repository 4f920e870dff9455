#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The Host block that forwards the agents socket to a remote machine, and
// adding it to or taking it out of the text of an ssh client configuration
// (~/.ssh/config). Pure transformations of bytes; SshConfigFile does the file.
//
// Lumelo's block is recognised by its first and last lines, comments that
// name the host, so that taking it out removes exactly what was added and
// nothing of the user's: every other line, Include lines and Match blocks
// included, stays byte for byte. The block goes at the end of the file.
namespace lumelo::ssh_host_block {

// What the block forwards: remote connections to `remoteSocket` (on the
// remote machine) reach `localSocket` (here).
struct Forward {
    std::string remoteSocket;
    std::string localSocket;
};

// A configuration Lumelo will not change; what() is what the user reads
// after the file's name ("has a quote that isn't closed on line 3, so...").
class Refused : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Whether `host` can name a Host block: a name or address as typed after
// ssh, without a user, a port, spaces, quotes or pattern characters.
bool isPlainHost(std::string_view host);

// The block for `host`, each line ending in a line feed:
//
//   # Lumelo's lines for devbox: its agents reach Lumelo here (lumelo remote ssh devbox --remove)
//   Host devbox
//       RemoteForward /remote/path /local/path
//       StreamLocalBindUnlink yes
//   # End of Lumelo's lines for devbox
std::string text(std::string_view host, const Forward& forward);

// Whether the configuration holds Lumelo's block for `host`.
bool contains(std::string_view config, std::string_view host);

// The configuration with Lumelo's block for `host` added at its end (after a
// line feed that ends an unfinished last line, and a blank line); the
// configuration unchanged when the block is already there. Throws Refused
// when the text cannot be read as a configuration (a NUL byte, an unclosed
// quote) or when a Host block of the user's that names `host` already has a
// RemoteForward.
std::string adding(std::string_view config, std::string_view host, const Forward& forward);

// The configuration without Lumelo's block for `host` and the blank line
// added before it. That is the text as it was before adding, except that an
// unfinished last line keeps the line feed that ended it; given `before`,
// the text as it was (the backup), exactly that text is returned then.
// Nothing when there is no such block. Throws Refused when a block of
// Lumelo's lost its last line.
std::optional<std::string> removing(std::string_view config, std::string_view host,
                                    const std::optional<std::string>& before = std::nullopt);

}  // namespace lumelo::ssh_host_block
