#pragma once

#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lumelo/platform/SdBus.h"
#include "lumelo/runtime/Clock.h"
#include "lumelo/runtime/Scheduler.h"

namespace lumelo {

// Sets the brightness of one LED class device, following the plan of writes
// the LED client makes for each movement of the light. A value the writer
// wrote last is not written again. A failed write reaches the fault handler,
// later, on the main thread; after it the writer writes nothing more. Main
// thread only.
class LedWriter {
  public:
    // One write of a plan: `brightness`, `afterS` seconds after the plan was
    // handed over.
    struct Step {
        double afterS;
        int brightness;

        friend bool operator==(const Step&, const Step&) = default;
    };

    virtual ~LedWriter() = default;

    // Writes each step at its time, in order, in place of whatever steps of
    // the last plan are still to come.
    virtual void play(std::vector<Step> steps) = 0;
    // Writes `brightness` at once, dropping the steps still to come: the
    // write has reached the LED, or failed, when the call returns (the
    // process may end right after).
    virtual void writeNow(int brightness) = 0;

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

// A writer that plays the plan on the app's scheduler, one timer at a time,
// and writes each step with `writeOne`.
class ScheduledLedWriter : public LedWriter {
  public:
    ScheduledLedWriter(Scheduler& scheduler, Clock clock);
    ~ScheduledLedWriter() override;

    ScheduledLedWriter(const ScheduledLedWriter&) = delete;
    ScheduledLedWriter& operator=(const ScheduledLedWriter&) = delete;

    void play(std::vector<Step> steps) override;
    void writeNow(int brightness) override;

  protected:
    virtual void writeOne(int brightness) = 0;

  private:
    void stop();
    void playDue();
    void writeChanged(int brightness);

    Scheduler& scheduler_;
    Clock clock_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    double startS_ = 0;
    std::optional<Scheduler::TimerId> timer_;
    std::optional<int> written_;
    // Changes with every new plan, so a write whose fault replaced the plan
    // is the last of the old one.
    std::uint64_t generation_ = 0;
};

// Writes the LED's `brightness` file itself (where a udev rule or the user's
// rights allow it). Every write opens the file anew, so an LED that went away
// fails the next write.
class FileLedWriter final : public ScheduledLedWriter {
  public:
    FileLedWriter(std::filesystem::path brightnessFile, std::string ledName, Scheduler& scheduler,
                  Clock clock);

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

    void play(std::vector<Step> steps) override;
    void writeNow(int brightness) override;

    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr double checkEveryS = 1.0;
    static constexpr int nowTimeoutMs = 500;

  private:
    LogindLedWriter(SdBusPtr bus, std::string ledName, int wakeFd);

    // The writer's thread and what only it touches.
    void run();
    void send(int brightness);
    std::optional<std::string> sendAndWait(int brightness);
    void processBus();
    bool waitForWork(std::uint64_t stepDueUs, std::uint64_t& busDueUs);
    void stopOnFault(std::string reason);
    std::string refusal(const char* name, const char* message) const;
    std::string lostConnection(int error) const;

    SdBusPtr bus_;
    std::string ledName_;
    int wake_;            // an eventfd: the main thread has something for the thread
    QObject mainThread_;  // faults are told on the main thread through it

    // Between the threads, under `mutex_`.
    std::mutex mutex_;
    std::condition_variable nowWritten_;
    std::optional<std::vector<Step>> newPlan_;
    std::uint64_t newPlanStartUs_ = 0;
    std::optional<int> nowBrightness_;
    bool nowDone_ = false;
    std::optional<std::string> nowFault_;
    bool stopping_ = false;
    // When the thread wakes by itself; 0 while it is awake.
    std::uint64_t threadSleepsUntilUs_ = 0;

    // The thread's alone.
    bool stopped_ = false;  // refused or disconnected: nothing more is sent
    std::optional<int> sent_;
    std::optional<std::uint64_t> checkedUs_;  // when an answer was last asked for

    std::thread thread_;  // last: starts once everything else is there
};

}  // namespace lumelo
