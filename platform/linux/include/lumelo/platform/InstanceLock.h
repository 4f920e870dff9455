#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace lumelo {

// What came of trying to become the one resident Lumelo of this user.
struct InstanceLock {
    enum class Outcome {
        held,      // this process holds the lock until it ends
        busy,      // another process holds it
        unusable,  // the lock can't be made safely: nobody can tell
    };
    Outcome outcome = Outcome::unusable;
    // busy: the holder's process id as it wrote it; 0 when unknown.
    pid_t holder = 0;
    // unusable: why, as a clause that completes "because ...".
    std::string problem;
};

// The folder of the lock: one per user, under the settings folder, whatever
// the environment says about runtime folders or buses, so that every copy of
// Lumelo this user starts looks at the same lock.
std::filesystem::path instanceLockFolder();

// Takes the lock `folder`/lock without waiting. The folder is created with
// mode 0700 when missing and must belong to this user and not be writable by
// anyone else; the lock is opened without following links and must be a
// plain file of this user's. Once held, the lock is kept open until the
// process ends, and holds this process's id.
InstanceLock lockOnlyInstance(const std::filesystem::path& folder = instanceLockFolder());

}  // namespace lumelo
