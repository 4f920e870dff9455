#pragma once

#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

// A second user for tests of what another uid can see or do: lumelo-other, a
// system user without a home, created when missing. Only root can create it
// and act as it; elsewhere the tests that need it skip, saying why.
namespace lumelo::testing {

struct OtherUser {
    uid_t uid;
    gid_t gid;
};

inline std::optional<OtherUser> otherUser(std::string* whyNot = nullptr) {
    constexpr const char* name = "lumelo-other";
    const auto fail = [whyNot](const std::string& reason) -> std::optional<OtherUser> {
        if (whyNot) {
            *whyNot = reason;
        }
        return std::nullopt;
    };
    const auto lookUp = [name]() -> std::optional<OtherUser> {
        if (const passwd* entry = ::getpwnam(name)) {
            return OtherUser{entry->pw_uid, entry->pw_gid};
        }
        return std::nullopt;
    };
    if (::geteuid() != 0) {
        return fail("needs root to act as a second user");
    }
    if (auto found = lookUp()) {
        return found;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const char* arguments[] = {"useradd", "--system", "--no-create-home", name, nullptr};
        ::execvp("useradd", const_cast<char* const*>(arguments));
        ::execv("/usr/sbin/useradd", const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    int status = 0;
    if (child > 0) {
        ::waitpid(child, &status, 0);
    }
    // Another test may have created it meanwhile (useradd then fails).
    if (auto found = lookUp()) {
        return found;
    }
    return fail("useradd could not create the test user " + std::string(name));
}

}  // namespace lumelo::testing
