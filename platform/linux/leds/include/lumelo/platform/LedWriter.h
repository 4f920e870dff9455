#pragma once

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "lumelo/platform/SdBus.h"

namespace lumelo {

// Sets the brightness of one LED class device. A failed write reaches the
// fault handler, perhaps later (from the event loop). Main thread only.
class LedWriter {
  public:
    enum class Timing {
        queued,  // may still be on its way when the call returns
        now,     // has reached the LED, or failed, when the call returns
    };

    virtual ~LedWriter() = default;

    virtual void write(int brightness, Timing timing) = 0;

    void setFaultHandler(std::function<void(std::string)> handler) { fault_ = std::move(handler); }

  protected:
    void fault(std::string reason) {
        if (fault_) {
            fault_(std::move(reason));
        }
    }

  private:
    std::function<void(std::string)> fault_;
};

// Writes the LED's `brightness` file itself (where a udev rule or the user's
// rights allow it). Every write opens the file anew, so an LED that went away
// fails the next write.
class FileLedWriter final : public LedWriter {
  public:
    FileLedWriter(std::filesystem::path brightnessFile, std::string ledName);

    void write(int brightness, Timing timing) override;

  private:
    std::filesystem::path file_;
    std::string ledName_;
};

// Asks systemd-logind to set the brightness for the caller's session
// (org.freedesktop.login1.Session.SetBrightness on session "auto"), which
// needs no root and no udev rule while the session is in the foreground.
//
// The writer has a system-bus connection of its own, served by the main
// thread's event loop: a write is one message on its socket and wakes no
// other thread. Waiting for every answer would cost as much as the call
// itself, so a queued write asks for logind's answer only when no answered
// write was sent in the last `checkEveryS` (the first write, and one a second
// while the light keeps moving); the others tell logind that no answer is
// wanted. A refusal is therefore heard within a second. A write `now` waits
// for its answer, at most `nowTimeoutMs`.
class LogindLedWriter final : public LedWriter {
  public:
    // A writer over the bus at `systemBusAddress` (a D-Bus address such as
    // "unix:path=/run/dbus/system_bus_socket"), or null when that bus can't be
    // reached or logind is not on it.
    static std::unique_ptr<LogindLedWriter> connect(const std::string& systemBusAddress,
                                                    std::string ledName);
    ~LogindLedWriter() override;

    LogindLedWriter(const LogindLedWriter&) = delete;
    LogindLedWriter& operator=(const LogindLedWriter&) = delete;

    void write(int brightness, Timing timing) override;

    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr double checkEveryS = 1.0;
    static constexpr int nowTimeoutMs = 500;

  private:
    LogindLedWriter(SdBusPtr bus, std::string ledName);

    void process();
    void watch();
    void lost(int error);
    // `name` and `message` of the bus error, either of them null or empty.
    void refused(const char* name, const char* message);

    SdBusPtr bus_;
    std::string ledName_;
    QSocketNotifier readable_;
    QSocketNotifier writable_;
    QTimer due_;  // runs only while sd-bus has a deadline: an answer awaited
    std::uint64_t dueUs_ = std::numeric_limits<std::uint64_t>::max();
    QElapsedTimer sinceChecked_;
    bool lost_ = false;
};

}  // namespace lumelo
