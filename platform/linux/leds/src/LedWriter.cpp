#include "lumelo/platform/LedWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <QObject>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include "lumelo/platform/SdBus.h"

namespace lumelo {

FileLedWriter::FileLedWriter(std::filesystem::path brightnessFile, std::string ledName,
                             Scheduler& scheduler, Clock clock)
    : ScheduledLightWriter(scheduler, std::move(clock)),
      file_(std::move(brightnessFile)),
      ledName_(std::move(ledName)) {}

namespace {

// Writes `text` to a sysfs attribute; the error number when that failed, 0
// when it worked. Never waits for the file to open (a FIFO in its place would
// hold the app until someone reads it), and writes only a plain file.
int writeAttribute(const std::filesystem::path& file, const std::string& text) {
    // Truncated as a shell's redirection does: sysfs takes it, and a plain
    // file (a test's tree) then holds only what was written.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool written = false;
    int error = errno;
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            error = errno;
        } else if (!S_ISREG(opened.st_mode)) {
            error = EINVAL;
        } else {
            written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            error = errno;
        }
        if (::close(fd) != 0 && written) {
            written = false;
            error = errno;
        }
    }
    return written ? 0 : (error != 0 ? error : EIO);
}

}  // namespace

void FileLedWriter::writeOne(int brightness) {
    const int error = writeAttribute(file_, std::to_string(brightness) + "\n");
    if (error != 0) {
        const char* why =
            error == EINVAL ? "its brightness is not a file it can write" : std::strerror(error);
        fault("Lumelo couldn't set " + ledName_ + " (" + why + ").");
    }
}

void FileLedWriter::restoreTrigger(const std::string& trigger) {
    writeAttribute(file_.parent_path() / "trigger", trigger + "\n");
}

void LogindLedWriter::restoreTrigger(const std::string& trigger) {
    if (!triggerFile_.empty()) {
        writeAttribute(triggerFile_, trigger + "\n");
    }
}

namespace {

constexpr const char* sessionPath = "/org/freedesktop/login1/session/auto";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
// How long asking the bus whether logind is there may take.
constexpr std::chrono::seconds lookupTimeout{5};
constexpr std::uint64_t never = std::numeric_limits<std::uint64_t>::max();

std::uint64_t monotonicUs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
}

std::uint64_t microseconds(double seconds) {
    return std::uint64_t(std::llround(std::max(seconds, 0.0) * 1e6));
}

// A SetBrightness call for `ledName`; `result` tells whether it could be made.
sd_bus_message* newSetBrightness(sd_bus* bus, const std::string& ledName, int brightness,
                                 int& result) {
    sd_bus_message* raw = nullptr;
    result = sd_bus_message_new_method_call(bus, &raw, LogindLedWriter::service, sessionPath,
                                            sessionInterface, "SetBrightness");
    if (result >= 0) {
        result = sd_bus_message_append(raw, "ssu", "leds", ledName.c_str(), uint32_t(brightness));
    }
    return raw;
}

}  // namespace

// The writer's thread and its own system-bus connection.
class LogindLedWriter::Thread {
  public:
    Thread(SdBusPtr bus, std::string ledName, int wakeFd, std::function<void(std::string)> onFault);
    ~Thread();

    void play(std::vector<Step> steps);
    // The fault of a write made at once, if it failed.
    std::optional<std::string> writeNow(int brightness);

  private:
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
    int wake_;  // an eventfd: the main thread has something for the thread
    std::function<void(std::string)> onFault_;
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

std::unique_ptr<LogindLedWriter> LogindLedWriter::connect(const std::string& systemBusAddress,
                                                          std::string ledName,
                                                          std::filesystem::path triggerFile) {
    auto bus = connectToBus(systemBusAddress);
    if (!bus || !nameHasOwner(bus.get(), service, std::chrono::steady_clock::now() + lookupTimeout)
                     .value_or(false)) {
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return nullptr;
    }
    std::unique_ptr<LogindLedWriter> writer(new LogindLedWriter(nullptr));
    writer->triggerFile_ = std::move(triggerFile);
    writer->thread_ = std::make_unique<Thread>(
        std::move(bus), std::move(ledName), wake,
        [writer = writer.get()](std::string reason) { writer->fault(std::move(reason)); });
    return writer;
}

LogindLedWriter::LogindLedWriter(std::unique_ptr<Thread> thread) : thread_(std::move(thread)) {}

LogindLedWriter::~LogindLedWriter() = default;

void LogindLedWriter::play(std::vector<Step> steps) {
    thread_->play(std::move(steps));
}

void LogindLedWriter::writeNow(int brightness) {
    if (auto reason = thread_->writeNow(brightness)) {
        fault(std::move(*reason));
    }
}

LogindLedWriter::Thread::Thread(SdBusPtr bus, std::string ledName, int wakeFd,
                                std::function<void(std::string)> onFault)
    : bus_(std::move(bus)),
      ledName_(std::move(ledName)),
      wake_(wakeFd),
      onFault_(std::move(onFault)),
      thread_([this] { run(); }) {}

LogindLedWriter::Thread::~Thread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
}

void LogindLedWriter::Thread::play(std::vector<Step> steps) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        newPlanStartUs_ = monotonicUs();
        // A thread that is awake looks for a new plan before it sleeps, and
        // one asleep picks it up when it wakes for its next step: it needs
        // waking only for a plan that starts sooner.
        wake = threadSleepsUntilUs_ != 0 && !steps.empty() &&
               newPlanStartUs_ + microseconds(steps.front().afterS) < threadSleepsUntilUs_;
        newPlan_ = std::move(steps);
    }
    if (wake) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }
}

std::optional<std::string> LogindLedWriter::Thread::writeNow(int brightness) {
    std::unique_lock lock(mutex_);
    newPlan_.emplace();
    nowBrightness_ = brightness;
    nowDone_ = false;
    nowFault_.reset();
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    // The thread's own call gives up after nowTimeoutMs; the margin covers
    // a write of the plan it may be sending.
    nowWritten_.wait_for(lock, std::chrono::milliseconds(nowTimeoutMs + 250),
                         [this] { return nowDone_; });
    return std::exchange(nowFault_, std::nullopt);
}

// The writer's thread: plays the plan, sends what the main thread wants
// written at once, and handles logind's answers; it sleeps in between until
// the next step is due, the bus has something, or the main thread wakes it.
void LogindLedWriter::Thread::run() {
    std::vector<Step> plan;
    std::size_t next = 0;
    std::uint64_t startUs = 0;
    // Whether the bus may have something to handle: only then is it asked,
    // since every asking reads from its socket.
    bool busReady = true;
    std::uint64_t busDueUs = never;
    for (;;) {
        std::optional<int> now;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            threadSleepsUntilUs_ = 0;
            if (newPlan_) {
                plan = std::move(*newPlan_);
                newPlan_.reset();
                startUs = newPlanStartUs_;
                next = 0;
            }
            now = std::exchange(nowBrightness_, std::nullopt);
        }
        if (now) {
            auto reason = stopped_ ? std::nullopt : sendAndWait(*now);
            {
                std::lock_guard lock(mutex_);
                nowFault_ = std::move(reason);
                nowDone_ = true;
            }
            nowWritten_.notify_all();
        }

        const std::uint64_t nowUs = monotonicUs();
        while (!stopped_ && next < plan.size() &&
               startUs + microseconds(plan[next].afterS) <= nowUs) {
            send(plan[next++].brightness);
        }
        if (!stopped_ && (busReady || monotonicUs() >= busDueUs)) {
            processBus();
        }

        busReady = waitForWork(
            next < plan.size() && !stopped_ ? startUs + microseconds(plan[next].afterS) : never,
            busDueUs);
    }
}

// Sleeps until `stepDueUs`, the bus's own deadline (kept in `busDueUs`), the
// bus's socket is ready, or the main thread wakes the thread. Whether the
// socket was ready.
bool LogindLedWriter::Thread::waitForWork(std::uint64_t stepDueUs, std::uint64_t& busDueUs) {
    std::uint64_t dueUs = stepDueUs;
    pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
    if (!stopped_) {
        const int events = sd_bus_get_events(bus_.get());
        if (events < 0 || sd_bus_get_timeout(bus_.get(), &busDueUs) < 0) {
            stopOnFault(lostConnection(events < 0 ? events : -ENOTCONN));
            return false;
        }
        fds[1] = {sd_bus_get_fd(bus_.get()), short(events), 0};
        dueUs = std::min(dueUs, busDueUs);
    }
    {
        std::lock_guard lock(mutex_);
        if (newPlan_ || nowBrightness_ || stopping_) {
            return false;  // there is more to do first
        }
        threadSleepsUntilUs_ = dueUs;
    }
    const std::uint64_t nowUs = monotonicUs();
    const std::uint64_t waitUs = dueUs > nowUs ? dueUs - nowUs : 0;
    const timespec timeout{time_t(waitUs / 1'000'000), long(waitUs % 1'000'000) * 1000};
    ::ppoll(fds, fds[1].fd >= 0 ? 2 : 1, dueUs == never ? nullptr : &timeout, nullptr);
    if (fds[0].revents & POLLIN) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto drained = ::read(wake_, &count, sizeof count);
    }
    return fds[1].revents != 0;
}

void LogindLedWriter::Thread::send(int brightness) {
    if (brightness == sent_) {
        return;
    }
    sent_ = brightness;
    int result = 0;
    SdBusMessagePtr call(newSetBrightness(bus_.get(), ledName_, brightness, result));
    if (result >= 0) {
        const std::uint64_t nowUs = monotonicUs();
        if (checkedUs_ && nowUs - *checkedUs_ < microseconds(checkEveryS)) {
            result = sd_bus_message_set_expect_reply(call.get(), 0);
            if (result >= 0) {
                result = sd_bus_send(bus_.get(), call.get(), nullptr);
            }
        } else {
            checkedUs_ = nowUs;
            auto answered = [](sd_bus_message* reply, void* writer, sd_bus_error*) {
                if (const auto* error = sd_bus_message_get_error(reply)) {
                    auto* self = static_cast<Thread*>(writer);
                    self->stopOnFault(self->refusal(error->name, error->message));
                }
                return 1;
            };
            result = sd_bus_call_async(bus_.get(), nullptr, call.get(), answered, this, 0);
        }
    }
    if (result < 0) {
        stopOnFault(lostConnection(result));
    }
}

std::optional<std::string> LogindLedWriter::Thread::sendAndWait(int brightness) {
    if (brightness == sent_) {
        return std::nullopt;
    }
    sent_ = brightness;
    int result = 0;
    SdBusMessagePtr call(newSetBrightness(bus_.get(), ledName_, brightness, result));
    if (result < 0) {
        stopped_ = true;
        return lostConnection(result);
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    result =
        sd_bus_call(bus_.get(), call.get(), std::uint64_t(nowTimeoutMs) * 1000, &error, &reply);
    sd_bus_message_unref(reply);
    std::optional<std::string> reason;
    if (result < 0) {
        stopped_ = true;
        reason = refusal(error.name, error.message);
    }
    sd_bus_error_free(&error);
    return reason;
}

// Handles everything the bus has for us: answers, the bus's own messages,
// writes still queued, deadlines passed.
void LogindLedWriter::Thread::processBus() {
    int result = 0;
    while (!stopped_ && (result = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (result < 0) {
        stopOnFault(lostConnection(result));
    }
}

// Sends nothing more, and no longer wakes for a bus that may stay readable
// at its end; the main thread hears why.
void LogindLedWriter::Thread::stopOnFault(std::string reason) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    QMetaObject::invokeMethod(
        &mainThread_, [this, reason = std::move(reason)]() mutable { onFault_(std::move(reason)); },
        Qt::QueuedConnection);
}

std::string LogindLedWriter::Thread::refusal(const char* name, const char* message) const {
    const bool hasMessage = message && *message;
    const char* why = hasMessage ? message : name && *name ? name : "no answer";
    return "The system refused to set " + ledName_ + ": " + why;
}

std::string LogindLedWriter::Thread::lostConnection(int error) const {
    return "Lumelo couldn't set " + ledName_ + " (" + std::strerror(-error) + ").";
}

}  // namespace lumelo
