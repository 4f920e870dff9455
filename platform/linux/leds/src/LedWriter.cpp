#include "lumelo/platform/LedWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumelo {

ScheduledLedWriter::ScheduledLedWriter(Scheduler& scheduler, Clock clock)
    : scheduler_(scheduler), clock_(std::move(clock)) {}

ScheduledLedWriter::~ScheduledLedWriter() {
    stop();
}

void ScheduledLedWriter::stop() {
    ++generation_;
    steps_.clear();
    next_ = 0;
    if (timer_) {
        scheduler_.cancel(*timer_);
        timer_.reset();
    }
}

void ScheduledLedWriter::play(std::vector<Step> steps) {
    stop();
    steps_ = std::move(steps);
    startS_ = clock_();
    if (!steps_.empty()) {
        timer_ = scheduler_.schedule(std::max(steps_.front().afterS, 0.0), [this] { playDue(); });
    }
}

void ScheduledLedWriter::writeNow(int brightness) {
    stop();
    writeChanged(brightness);
}

void ScheduledLedWriter::writeChanged(int brightness) {
    if (brightness != written_) {
        written_ = brightness;
        writeOne(brightness);
    }
}

void ScheduledLedWriter::playDue() {
    timer_.reset();
    const auto generation = generation_;
    const double nowS = clock_();
    while (next_ < steps_.size() && startS_ + steps_[next_].afterS <= nowS + 1e-9) {
        writeChanged(steps_[next_++].brightness);
        if (generation != generation_) {
            return;  // the write failed and its fault ended the plan
        }
    }
    if (next_ < steps_.size()) {
        timer_ = scheduler_.schedule(startS_ + steps_[next_].afterS - nowS, [this] { playDue(); });
    }
}

FileLedWriter::FileLedWriter(std::filesystem::path brightnessFile, std::string ledName,
                             Scheduler& scheduler, Clock clock)
    : ScheduledLedWriter(scheduler, std::move(clock)),
      file_(std::move(brightnessFile)),
      ledName_(std::move(ledName)) {}

void FileLedWriter::writeOne(int brightness) {
    const std::string text = std::to_string(brightness) + "\n";
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CLOEXEC);
    bool written = false;
    if (fd >= 0) {
        written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        written = ::close(fd) == 0 && written;
    }
    if (!written) {
        fault("Lumelo couldn't set " + ledName_ + " (" + std::strerror(errno) + ").");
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

std::unique_ptr<LogindLedWriter> LogindLedWriter::connect(const std::string& systemBusAddress,
                                                          std::string ledName) {
    auto bus = connectToBus(systemBusAddress);
    if (!bus || !nameHasOwner(bus.get(), service, std::chrono::steady_clock::now() + lookupTimeout)
                     .value_or(false)) {
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        return nullptr;
    }
    return std::unique_ptr<LogindLedWriter>(
        new LogindLedWriter(std::move(bus), std::move(ledName), wake));
}

LogindLedWriter::LogindLedWriter(SdBusPtr bus, std::string ledName, int wakeFd)
    : bus_(std::move(bus)),
      ledName_(std::move(ledName)),
      wake_(wakeFd),
      thread_([this] { run(); }) {}

LogindLedWriter::~LogindLedWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(wake_);
}

void LogindLedWriter::play(std::vector<Step> steps) {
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

void LogindLedWriter::writeNow(int brightness) {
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
    auto reason = std::exchange(nowFault_, std::nullopt);
    lock.unlock();
    if (reason) {
        fault(std::move(*reason));
    }
}

// The writer's thread: plays the plan, sends what the main thread wants
// written at once, and handles logind's answers; it sleeps in between until
// the next step is due, the bus has something, or the main thread wakes it.
void LogindLedWriter::run() {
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
bool LogindLedWriter::waitForWork(std::uint64_t stepDueUs, std::uint64_t& busDueUs) {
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

void LogindLedWriter::send(int brightness) {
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
                    auto* self = static_cast<LogindLedWriter*>(writer);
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

std::optional<std::string> LogindLedWriter::sendAndWait(int brightness) {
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
void LogindLedWriter::processBus() {
    int result = 0;
    while (!stopped_ && (result = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (result < 0) {
        stopOnFault(lostConnection(result));
    }
}

// Sends nothing more, and no longer wakes for a bus that may stay readable
// at its end; the main thread hears why.
void LogindLedWriter::stopOnFault(std::string reason) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    QMetaObject::invokeMethod(
        &mainThread_, [this, reason = std::move(reason)]() mutable { fault(std::move(reason)); },
        Qt::QueuedConnection);
}

std::string LogindLedWriter::refusal(const char* name, const char* message) const {
    const bool hasMessage = message && *message;
    const char* why = hasMessage ? message : name && *name ? name : "no answer";
    return "The system refused to set " + ledName_ + ": " + why;
}

std::string LogindLedWriter::lostConnection(int error) const {
    return "Lumelo couldn't set " + ledName_ + " (" + std::strerror(-error) + ").";
}

}  // namespace lumelo
