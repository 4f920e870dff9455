/*
 * Runs a pulseaudio daemon with null sinks in a temporary folder, points this process's
 * environment at it, and keeps the client tools it launched so they end with it; it also writes
 * WAV files for tests to play. start must come before run or launch can reach the server. The
 * destructor kills the clients, then the server, and finally clears PULSE_SERVER.
 */
#include "PulseServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>
#include <cmath>

namespace lumelo::testing {

PulseServer::PulseServer(QStringList sinkNames) : sinks_(std::move(sinkNames)) {}

PulseServer::~PulseServer() {
    for (auto& client : clients_) {
        client->kill();
        client->waitForFinished(2000);
    }
    kill();
    qunsetenv("PULSE_SERVER");
}

bool PulseServer::start() {
    const QString home = dir_.path();
    // Set on this process, so the server and every client started later inherit them and keep
    // their config and socket inside dir_.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());

    // -n skips the default script, so only the listed modules load: the native protocol that makes
    // the socket, then one null sink per name. For example, "speakers" adds sink_name=speakers.
    QStringList arguments{"-n",
                          "--daemonize=no",
                          "--exit-idle-time=-1",
                          "--use-pid-file=no",
                          "--disable-shm=yes",
                          "-L",
                          "module-native-protocol-unix"};
    for (const auto& sink : sinks_) {
        arguments << "-L" << QString("module-null-sink sink_name=%1").arg(sink);
    }
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.setStandardErrorFile(home + "/server.log");
    server_.start("pulseaudio", arguments);
    if (!server_.waitForStarted(5000)) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 50 ms for up to 10 s; the socket file existing is not enough, because pactl info
    // must also succeed.
    while (waited.elapsed() < 10000) {
        if (QFile::exists(socket()) && run("pactl", {"info"}) == 0) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void PulseServer::kill() {
    if (server_.state() != QProcess::NotRunning) {
        server_.kill();
        server_.waitForFinished(5000);
    }
}

int PulseServer::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    // -1 covers both a timeout and a crash, as opposed to a tool's own exit code.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process.exitCode();
}

QProcess* PulseServer::launch(const QString& program, const QStringList& arguments) {
    // Owned by clients_, so the returned pointer stays valid until the server object is destroyed,
    // which kills the process.
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(program, arguments);
    process->waitForStarted(5000);
    clients_.push_back(std::move(process));
    return clients_.back().get();
}

void writeClickTrack(const QString& path, double seconds, const std::vector<double>& clickTimesS,
                     int rateHz) {
    // At 48000 Hz, 2 s gives 96000 zero samples. A click at 0.5 s then fills samples 24000 to
    // 26879 (0.06 s) with a 60 Hz sine that decays with a 20 ms time constant. A click near the
    // end is cut at the buffer's end.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * rateHz), 0);
    for (double at : clickTimesS) {
        const auto first = static_cast<std::size_t>(at * rateHz);
        const auto length = static_cast<std::size_t>(0.06 * rateHz);
        for (std::size_t i = 0; i < length && first + i < samples.size(); ++i) {
            const double t = double(i) / rateHz;
            const double envelope = std::exp(-t / 0.02);
            samples[first + i] =
                static_cast<std::int16_t>(26000 * envelope * std::sin(2 * M_PI * 60 * t));
        }
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    auto u32 = [&](std::uint32_t v) {
        const auto le = qToLittleEndian(v);
        file.write(reinterpret_cast<const char*>(&le), 4);
    };
    auto u16 = [&](std::uint16_t v) {
        const auto le = qToLittleEndian(v);
        file.write(reinterpret_cast<const char*>(&le), 2);
    };
    // The 44-byte header: the RIFF size is 36 plus the data bytes. A 16-byte PCM format chunk
    // follows, with one channel, two bytes per sample in the byte rate, block align 2 and 16 bits.
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    file.write("RIFF");
    u32(36 + dataBytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rateHz));
    u32(static_cast<std::uint32_t>(rateHz * 2));
    u16(2);
    u16(16);
    file.write("data");
    u32(dataBytes);
    for (auto s : samples) {
        // Each sample is written as its two's-complement bit pattern in little-endian order.
        u16(static_cast<std::uint16_t>(s));
    }
}

}  // namespace lumelo::testing
