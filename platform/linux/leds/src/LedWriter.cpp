#include "lumelo/platform/LedWriter.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumelo {

FileLedWriter::FileLedWriter(std::filesystem::path brightnessFile, std::string ledName)
    : file_(std::move(brightnessFile)), ledName_(std::move(ledName)) {}

void FileLedWriter::write(int brightness, Timing) {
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

std::uint64_t monotonicUs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1'000'000 + std::uint64_t(now.tv_nsec) / 1000;
}

}  // namespace

std::unique_ptr<LogindLedWriter> LogindLedWriter::connect(const std::string& systemBusAddress,
                                                          std::string ledName) {
    auto bus = connectToBus(systemBusAddress);
    if (!bus || !nameHasOwner(bus.get(), service, std::chrono::steady_clock::now() + lookupTimeout)
                     .value_or(false)) {
        return nullptr;
    }
    return std::unique_ptr<LogindLedWriter>(
        new LogindLedWriter(std::move(bus), std::move(ledName)));
}

LogindLedWriter::LogindLedWriter(SdBusPtr bus, std::string ledName)
    : bus_(std::move(bus)),
      ledName_(std::move(ledName)),
      readable_(sd_bus_get_fd(bus_.get()), QSocketNotifier::Read),
      writable_(sd_bus_get_fd(bus_.get()), QSocketNotifier::Write) {
    due_.setSingleShot(true);
    QObject::connect(&readable_, &QSocketNotifier::activated, [this] { process(); });
    QObject::connect(&writable_, &QSocketNotifier::activated, [this] { process(); });
    QObject::connect(&due_, &QTimer::timeout, [this] {
        dueUs_ = std::numeric_limits<std::uint64_t>::max();
        process();
    });
    watch();
}

LogindLedWriter::~LogindLedWriter() = default;

void LogindLedWriter::write(int brightness, Timing timing) {
    if (lost_) {
        return;
    }
    sd_bus_message* raw = nullptr;
    int result = sd_bus_message_new_method_call(bus_.get(), &raw, service, sessionPath,
                                                sessionInterface, "SetBrightness");
    SdBusMessagePtr call(raw);
    if (result >= 0) {
        result = sd_bus_message_append(raw, "ssu", "leds", ledName_.c_str(), uint32_t(brightness));
    }
    if (result < 0) {
        lost(result);
        return;
    }
    if (timing == Timing::now) {
        // The process may end right after this write (handing the light back
        // at quit): wait for the answer, briefly.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        result = sd_bus_call(bus_.get(), raw, std::uint64_t(nowTimeoutMs) * 1000, &error, &reply);
        sd_bus_message_unref(reply);
        if (result < 0) {
            refused(error.name, error.message);
        }
        sd_bus_error_free(&error);
    } else if (sinceChecked_.isValid() && sinceChecked_.elapsed() < checkEveryS * 1000) {
        result = sd_bus_message_set_expect_reply(raw, 0);
        if (result >= 0) {
            result = sd_bus_send(bus_.get(), raw, nullptr);
        }
    } else {
        sinceChecked_.start();
        auto answered = [](sd_bus_message* reply, void* writer, sd_bus_error*) {
            if (const auto* error = sd_bus_message_get_error(reply)) {
                static_cast<LogindLedWriter*>(writer)->refused(error->name, error->message);
            }
            return 1;
        };
        result = sd_bus_call_async(bus_.get(), nullptr, raw, answered, this, 0);
    }
    if (result < 0 && timing == Timing::queued) {
        lost(result);
        return;
    }
    watch();
}

// Handles everything the bus has for us: answers, the bus's own messages,
// writes still queued, deadlines passed.
void LogindLedWriter::process() {
    if (lost_) {
        return;
    }
    int result = 0;
    while ((result = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (result < 0) {
        lost(result);
        return;
    }
    watch();
}

// Sleeps until the bus has something: the socket readable, room on it for
// what is queued, or the deadline of an awaited answer.
void LogindLedWriter::watch() {
    const int events = sd_bus_get_events(bus_.get());
    std::uint64_t dueUs = 0;
    if (events < 0 || sd_bus_get_timeout(bus_.get(), &dueUs) < 0) {
        lost(events < 0 ? events : -ENOTCONN);
        return;
    }
    const bool wantsRoom = (events & POLLOUT) != 0;
    if (writable_.isEnabled() != wantsRoom) {
        writable_.setEnabled(wantsRoom);
    }
    if (dueUs == dueUs_) {
        return;
    }
    dueUs_ = dueUs;
    if (dueUs == std::numeric_limits<std::uint64_t>::max()) {
        due_.stop();
        return;
    }
    const std::uint64_t nowUs = monotonicUs();
    due_.start(dueUs > nowUs ? int((dueUs - nowUs + 999) / 1000) : 0);
}

// The connection is gone (the system bus went away): no more writes, and no
// more waking for a socket that stays readable at its end.
void LogindLedWriter::lost(int error) {
    if (lost_) {
        return;
    }
    lost_ = true;
    readable_.setEnabled(false);
    writable_.setEnabled(false);
    due_.stop();
    fault("Lumelo couldn't set " + ledName_ + " (" + std::strerror(-error) + ").");
}

void LogindLedWriter::refused(const char* name, const char* message) {
    const bool hasMessage = message && *message;
    const char* why = hasMessage ? message : name && *name ? name : "no answer";
    fault("The system refused to set " + ledName_ + ": " + why);
}

}  // namespace lumelo
