#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QElapsedTimer>
#include <QObject>
#include <filesystem>
#include <functional>
#include <string>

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
// Waiting for every answer would cost as much as the call itself, so a
// queued write waits for logind's answer only when no answered write was
// sent in the last `checkEveryS` (the first write, and one a second while the
// light keeps moving); the others go out without waiting for their answer,
// which the bus connection drops. A refusal is therefore heard within a second.
class LogindLedWriter final : public QObject, public LedWriter {
    Q_OBJECT

  public:
    LogindLedWriter(QDBusConnection systemBus, std::string ledName);

    void write(int brightness, Timing timing) override;

    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr double checkEveryS = 1.0;

  private slots:
    void replied();
    void refused(const QDBusError& error);

  private:
    QDBusConnection bus_;
    std::string ledName_;
    QElapsedTimer sinceChecked_;
};

}  // namespace lumelo
