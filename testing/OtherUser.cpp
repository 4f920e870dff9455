/*
 * Finds or creates the system user that tests use as a second user. otherUser first requires root,
 * then looks the user up. When the user is missing, it runs useradd in a child process and looks
 * again. Each failure leaves a reason through fail, which writes only when a pointer was given.
 */
#include "OtherUser.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace lumelo::testing {

namespace {

constexpr const char* kName = "lumelo-other";

std::optional<OtherUser> lookUp() {
    if (const passwd* entry = ::getpwnam(kName)) {
        return OtherUser{entry->pw_uid, entry->pw_gid};
    }
    return std::nullopt;
}

bool fail(std::string* whyNot, std::string reason) {
    if (whyNot) {
        *whyNot = std::move(reason);
    }
    return false;
}

// Runs useradd and waits; true when it succeeded or the user appeared meanwhile.
bool create(std::string* whyNot) {
    const pid_t child = ::fork();
    if (child < 0) {
        return fail(whyNot, "fork failed");
    }
    // In the child, execvp searches PATH and the fixed /usr/sbin path is tried next. Exit code 127
    // reports that neither could run.
    if (child == 0) {
        const char* arguments[] = {"useradd", "--system", "--no-create-home", kName, nullptr};
        ::execvp("useradd", const_cast<char* const*>(arguments));
        ::execv("/usr/sbin/useradd", const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    int status = 0;
    // Retried while a signal interrupts the wait, so status is the finished child's.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Status 9: another test process created it at the same moment.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 9)) {
        return true;
    }
    return fail(whyNot, "useradd --system --no-create-home " + std::string(kName) +
                            " failed (status " + std::to_string(status) + ")");
}

}  // namespace

std::optional<OtherUser> otherUser(std::string* whyNot) {
    if (::geteuid() != 0) {
        fail(whyNot, "acting as another user needs root; run this test as root to include it");
        return std::nullopt;
    }
    if (auto user = lookUp()) {
        return user;
    }
    if (!create(whyNot)) {
        return std::nullopt;
    }
    // Looked up again because a success status, or status 9, carries no ids.
    if (auto user = lookUp()) {
        return user;
    }
    // Reached when useradd reported success but getpwnam still finds no entry.
    fail(whyNot, std::string(kName) + " was created but can't be found");
    return std::nullopt;
}

}  // namespace lumelo::testing
