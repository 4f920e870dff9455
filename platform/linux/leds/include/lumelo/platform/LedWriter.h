#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lumelo/light/LightWriter.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// Writes the LED's `brightness` file itself (where a udev rule or the user's
// rights allow it), on the app's scheduler. Every write opens the file anew,
// so an LED that went away fails the next write. The file is opened without
// waiting and must be a plain file, as every sysfs attribute is: anything
// else (a FIFO in its place) is a fault, told once, and never holds the app
// up.
class FileLedWriter final : public ScheduledLightWriter {
  public:
    FileLedWriter(std::filesystem::path brightnessFile, std::string ledName, Scheduler& scheduler,
                  Clock clock);

    void restoreTrigger(const std::string& trigger) override;

  protected:
    void writeOne(int brightness) override;

  private:
    std::filesystem::path file_;
    std::string ledName_;
};

// Asks systemd-logind to set the brightness for the caller's session
// (org.freedesktop.login1.Session.SetBrightness on session "auto"), which
// needs no root and no udev rule while the session is in the foreground.
//
// The plan is played by a thread of the writer's own, on a system-bus
// connection of its own: a write is one wake-up of that thread and one
// message on its socket, and the app's event loop sleeps through the whole
// fade. Waiting for every answer would cost as much as the call itself, so a
// write asks for logind's answer only when no answered write was sent in the
// last `checkEveryS` (the first write, and one a second while the light keeps
// moving); the others tell logind that no answer is wanted. A refusal is
// therefore heard within a second. A write `now` waits for its answer, at
// most `nowTimeoutMs`.
class LogindLedWriter final : public LightWriter {
  public:
    // A writer over the bus at `systemBusAddress` (a D-Bus address such as
    // "unix:path=/run/dbus/system_bus_socket"), or null when that bus can't be
    // reached or logind is not on it.
    // The trigger goes back through `triggerFile` where the user may write
    // it; logind sets brightness only.
    static std::unique_ptr<LogindLedWriter> connect(const std::string& systemBusAddress,
                                                    std::string ledName,
                                                    std::filesystem::path triggerFile = {});
    ~LogindLedWriter() override;

    LogindLedWriter(const LogindLedWriter&) = delete;
    LogindLedWriter& operator=(const LogindLedWriter&) = delete;

    void play(std::vector<Step> steps) override;
    void writeNow(int brightness) override;
    void restoreTrigger(const std::string& trigger) override;

    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr double checkEveryS = 1.0;
    static constexpr int nowTimeoutMs = 500;

  private:
    // The thread, its bus connection and what the threads share.
    class Thread;
    explicit LogindLedWriter(std::unique_ptr<Thread> thread);

    std::unique_ptr<Thread> thread_;
    std::filesystem::path triggerFile_;
};

}  // namespace lumelo
