#pragma once

#include <optional>
#include <string>

#include "lumelo/ports/LoginService.h"
#include "lumelo/runtime/Observable.h"

namespace lumelo {

// Whether Lumelo starts at login, as the General tab shows and changes it.
// It mirrors the service: the status is read when the item is made and
// again after each change, never polled. Main thread.
class LoginItem {
  public:
    explicit LoginItem(LoginService& service);

    // True exactly when the service reports `enabled`.
    const Observable<bool>& isEnabled() const { return enabled_; }
    // The error of the last change that failed; empty after a success.
    const Observable<std::optional<std::string>>& error() const { return error_; }

    // Registers or unregisters, keeps the error, then reads the status again.
    void setEnabled(bool enabled);

  private:
    void readStatus();

    LoginService& service_;
    Observable<bool> enabled_{false};
    Observable<std::optional<std::string>> error_{std::nullopt};
};

}  // namespace lumelo
