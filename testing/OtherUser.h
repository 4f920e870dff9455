#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace lumelo::testing {

// A second user of this machine, for tests of what another user can and
// cannot do to Lumelo's files.
struct OtherUser {
    uid_t uid;
    gid_t gid;
};

// The system user "lumelo-other", created (without a home) when missing.
// Only root can create it or act as it: for anyone else, and when creating
// it fails, nothing, with the reason in `whyNot`.
std::optional<OtherUser> otherUser(std::string* whyNot = nullptr);

}  // namespace lumelo::testing
