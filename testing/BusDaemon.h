#pragma once

#include <sys/types.h>

#include <string>

namespace lumelo::testing {

// A session bus of the test's own, so no test ever touches the machine's:
// a dbus-daemon listening on `socketPath`, or where the session
// configuration puts it when `socketPath` is empty. Stopped by the destructor.
// Plain C++, for tests with and without Qt.
class BusDaemon {
  public:
    explicit BusDaemon(const std::string& socketPath = {});
    ~BusDaemon();
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    bool isRunning() const { return pid_ > 0 && !address_.empty(); }
    // The address clients connect to; empty when the daemon did not start.
    const std::string& address() const { return address_; }
    // Ends the daemon now, as a bus that goes away.
    void stop();

  private:
    std::string configPath_;
    std::string address_;
    pid_t pid_ = -1;
};

}  // namespace lumelo::testing
