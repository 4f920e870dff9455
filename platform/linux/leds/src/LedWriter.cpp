#include "lumelo/platform/LedWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusMessage>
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

LogindLedWriter::LogindLedWriter(QDBusConnection systemBus, std::string ledName)
    : bus_(std::move(systemBus)), ledName_(std::move(ledName)) {}

void LogindLedWriter::write(int brightness, Timing timing) {
    auto call = QDBusMessage::createMethodCall(service, "/org/freedesktop/login1/session/auto",
                                               "org.freedesktop.login1.Session", "SetBrightness");
    call << QStringLiteral("leds") << QString::fromStdString(ledName_) << uint(brightness);
    if (timing == Timing::now) {
        // The process may end right after this write (handing the light back
        // at quit): wait for the answer, briefly.
        auto reply = bus_.call(call, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            refused(QDBusError(reply));
        }
        return;
    }
    if (sinceChecked_.isValid() && sinceChecked_.elapsed() < checkEveryS * 1000) {
        if (!bus_.send(call)) {
            refused(bus_.lastError());
        }
        return;
    }
    sinceChecked_.start();
    if (!bus_.callWithCallback(call, this, SLOT(replied()), SLOT(refused(QDBusError)))) {
        refused(bus_.lastError());
    }
}

void LogindLedWriter::replied() {}

void LogindLedWriter::refused(const QDBusError& error) {
    auto message = error.message().isEmpty() ? error.name() : error.message();
    fault("The system refused to set " + ledName_ + ": " + message.toStdString());
}

}  // namespace lumelo
