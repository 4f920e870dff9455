#pragma once

#include <optional>
#include <string>

namespace lumelo {

// The desktop's record of whether Lumelo starts when the user logs in.
// Main thread; every call is synchronous.
class LoginService {
  public:
    enum class Status {
        enabled,           // starts at login
        notRegistered,     // no entry, or one that is switched off
        requiresApproval,  // registered, waiting for the user to allow it
        notFound,          // an entry that would start some other program
    };

    virtual ~LoginService() = default;

    virtual Status status() const = 0;
    // Each returns the error a person reads when it failed, empty on success.
    virtual std::optional<std::string> registerLaunch() = 0;
    virtual std::optional<std::string> unregisterLaunch() = 0;
};

}  // namespace lumelo
