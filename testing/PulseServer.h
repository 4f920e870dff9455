#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace lumelo::testing {

// A private sound server with null sinks, in its own temporary HOME and
// XDG_RUNTIME_DIR; this process's PULSE_SERVER points at it while it lives.
class PulseServer {
  public:
    explicit PulseServer(QStringList sinkNames);
    ~PulseServer();

    // Starts the server and waits until it answers; false if it never does.
    bool start();
    // Ends the server process (as a crash or a switch of sound system would).
    void kill();

    // Runs a client tool (pactl, paplay...) against the server and waits.
    int run(const QString& program, const QStringList& arguments);
    // Starts a client tool without waiting; the server owns the process.
    QProcess* launch(const QString& program, const QStringList& arguments);

    QString dir() const { return dir_.path(); }
    QString socket() const { return dir_.path() + "/pulse/native"; }

  private:
    QTemporaryDir dir_;
    QStringList sinks_;
    QProcess server_;
    std::vector<std::unique_ptr<QProcess>> clients_;
};

// Writes a mono 16-bit WAV file of `seconds` at `rateHz` with a short bass
// click at each of `clickTimesS`.
void writeClickTrack(const QString& path, double seconds, const std::vector<double>& clickTimesS,
                     int rateHz = 48000);

}  // namespace lumelo::testing
