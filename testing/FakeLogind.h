#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace lumelo::testing {

// A sysfs tree of LED class devices in a temporary folder:
// ROOT/class/leds/NAME/{brightness,max_brightness,trigger}.
class FakeLedTree {
  public:
    FakeLedTree();

    QString root() const { return dir_.path(); }
    QString folder(const QString& name) const { return root() + "/class/leds/" + name; }

    // Adds an LED; `device` (optional) is where its device link points,
    // inside the tree ("devices/usb1/1-1" makes it a USB light).
    void add(const QString& name, int maxBrightness, int brightness,
             const QString& trigger = "[none] timer heartbeat", const QString& device = {});
    void remove(const QString& name);
    // The number in the LED's brightness file; -1 when it cannot be read.
    int brightness(const QString& name) const;

  private:
    QTemporaryDir dir_;
};

// Stands in for systemd-logind on a private bus: owns org.freedesktop.login1
// and answers org.freedesktop.login1.Session.SetBrightness on the session
// "auto" by writing the value into the LED's brightness file under
// `sysfsRoot`, as logind does, or with an error when the LED is missing or
// `refusal` is set.
class FakeLogind : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")

  public:
    struct Call {
        QString subsystem;
        QString name;
        uint brightness = 0;
        double atS = 0;  // since the fake started
    };

    FakeLogind(QDBusConnection bus, QString sysfsRoot);

    bool isRegistered() const { return registered_; }
    double elapsedS() const { return double(clock_.nsecsElapsed()) / 1e9; }

    std::vector<Call> calls;
    // When not empty, every call is refused with this message.
    QString refusal;
    // Hears every call (after it is recorded).
    std::function<void(const Call&)> onCall;

  public slots:
    void SetBrightness(const QString& subsystem, const QString& name, uint brightness);

  private:
    QDBusConnection bus_;
    QString sysfsRoot_;
    QElapsedTimer clock_;
    bool registered_ = false;
};

// lumelo-fake-logind (a FakeLogind of its own) as a child process, so that a
// call that blocks the test's thread is still answered.
class FakeLogindProcess {
  public:
    // Starts `program` on the bus and waits until it owns its name; with a
    // `refusal` it refuses every call with that message.
    FakeLogindProcess(const QString& program, const QString& busAddress, const QString& sysfsRoot,
                      const QString& refusal = {});
    ~FakeLogindProcess();
    FakeLogindProcess(const FakeLogindProcess&) = delete;
    FakeLogindProcess& operator=(const FakeLogindProcess&) = delete;

    bool isReady() const { return ready_; }
    // Every call it has reported so far (times in its own seconds).
    const std::vector<FakeLogind::Call>& calls();

  private:
    void read();

    QProcess process_;
    QByteArray pending_;
    std::vector<FakeLogind::Call> calls_;
    bool ready_ = false;
};

}  // namespace lumelo::testing
