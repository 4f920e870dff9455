/*
 * Test doubles for logind's LED control. FakeLedTree builds a sysfs-like folder of LEDs with
 * brightness files. FakeLogind exports SetBrightness on a D-Bus connection: it records each call
 * and writes the value into the tree, or replies with an error. FakeLogindProcess runs a separate
 * program and rebuilds the list of calls from the lines it prints on stdout.
 */
#include "FakeLogind.h"

#include <QDir>
#include <QFile>

#include "TestSupport.h"

namespace lumelo::testing {

namespace {
// Failures to open or write are ignored.
void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.toUtf8());
    }
}
}  // namespace

FakeLedTree::FakeLedTree() {
    QDir(root()).mkpath("class/leds");
}

// Writes the three attribute files, each ending in a newline, the way sysfs shows them.
void FakeLedTree::add(const QString& name, int maxBrightness, int brightness,
                      const QString& trigger, const QString& device) {
    const auto path = folder(name);
    QDir().mkpath(path);
    writeText(path + "/max_brightness", QString::number(maxBrightness) + "\n");
    writeText(path + "/brightness", QString::number(brightness) + "\n");
    writeText(path + "/trigger", trigger + "\n");
    // The `device` link is made only when a device folder is named; that folder is created under
    // `root()` first.
    if (!device.isEmpty()) {
        QDir(root()).mkpath(device);
        QFile::link(root() + "/" + device, path + "/device");
    }
}

void FakeLedTree::remove(const QString& name) {
    QDir(folder(name)).removeRecursively();
}

// Returns -1 both when the file is missing and when its content is not a number.
int FakeLedTree::brightness(const QString& name) const {
    QFile file(folder(name) + "/brightness");
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    bool ok = false;
    const int value = file.readAll().trimmed().toInt(&ok);
    return ok ? value : -1;
}

FakeLogind::FakeLogind(QDBusConnection bus, QString sysfsRoot)
    : bus_(std::move(bus)), sysfsRoot_(std::move(sysfsRoot)) {
    clock_.start();
    // `registered_` is true only when both the object and the service name were registered; the
    // name is requested only after the object succeeds.
    registered_ = bus_.registerObject("/org/freedesktop/login1/session/auto", this,
                                      QDBusConnection::ExportAllSlots) &&
                  bus_.registerService("org.freedesktop.login1");
}

void FakeLogind::SetBrightness(const QString& subsystem, const QString& name, uint brightness) {
    // The call is recorded before any refusal or failure, so calls that were refused still appear.
    // The time is in seconds since construction.
    calls.push_back({subsystem, name, brightness, elapsedS()});
    if (onCall) {
        onCall(calls.back());
    }
    // Any non-empty `refusal` makes every call fail with NotYourDevice, and no file is touched.
    if (!refusal.isEmpty()) {
        sendErrorReply("org.freedesktop.login1.NotYourDevice", refusal);
        return;
    }
    QFile file(sysfsRoot_ + "/class/" + subsystem + "/" + name + "/brightness");
    // Only the `leds` subsystem is served, and only for LEDs whose brightness file exists;
    // anything else gets a Failed error.
    if (subsystem != "leds" || !file.exists() || !file.open(QIODevice::WriteOnly)) {
        sendErrorReply("org.freedesktop.DBus.Error.Failed",
                       "Failed to open device: No such device");
        return;
    }
    file.write(QByteArray::number(brightness) + "\n");
}

FakeLogindProcess::FakeLogindProcess(const QString& program, const QString& busAddress,
                                     const QString& sysfsRoot, const QString& refusal) {
    QStringList arguments{busAddress, sysfsRoot};
    // The refusal text is passed as a third argument only when it is non-empty.
    if (!refusal.isEmpty()) {
        arguments << refusal;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    // Stops waiting at the `ready` line or when the program has exited.
    waitFor([this] {
        read();
        return ready_ || process_.state() == QProcess::NotRunning;
    });
}

FakeLogindProcess::~FakeLogindProcess() {
    process_.kill();
    process_.waitForFinished(5000);
}

// Reads any pending output first, so the list includes calls printed since the last read.
const std::vector<FakeLogind::Call>& FakeLogindProcess::calls() {
    read();
    return calls_;
}

void FakeLogindProcess::read() {
    // A zero timeout does not block; it only lets Qt take in output that has already arrived.
    process_.waitForReadyRead(0);
    pending_ += process_.readAllStandardOutput();
    // A partial line stays in `pending_` until its newline arrives. For example, `0.5 kbd 3`
    // becomes a call to LED `kbd` with brightness 3 at 0.5 seconds in the `leds` subsystem. Lines
    // with a different number of words are ignored.
    for (auto end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const auto line = QString::fromUtf8(pending_.left(end));
        pending_.remove(0, end + 1);
        const auto words = line.split(' ');
        if (line == "ready") {
            ready_ = true;
        } else if (words.size() == 3) {
            calls_.push_back({"leds", words[1], words[2].toUInt(), words[0].toDouble()});
        }
    }
}

}  // namespace lumelo::testing
