/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of onTerminate on the object's thread. The signal
 * handler only writes one byte to a socket pair. A background thread blocks reading the other end
 * and posts a high-priority event for each read, and event() runs the callback from the event
 * loop. The destructor restores the default actions and shuts the writing side, which ends the
 * reader, then joins it.
 */
#include "lumelo/platform/TerminationSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <csignal>

namespace lumelo {

namespace {

// Global because the signal handler can reach only static state; -1 means no instance is
// listening.
int signalWriteFd = -1;

const auto terminateEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// SIGHUP: the terminal that started us closed, or the session is ending.
constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int) {
    // errno is saved and restored so the interrupted code never sees the errno left by write.
    const int saved = errno;
    const char byte = 1;
    if (signalWriteFd >= 0) {
        [[maybe_unused]] auto written = ::write(signalWriteFd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate)) {
    // If the socket pair can't be made, no handlers are installed and the signals keep their
    // default effect.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) {
        return;
    }
    signalWriteFd = fds_[1];
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : quitSignals) {
        sigaction(signal, &action, nullptr);
    }
    reader_ = std::thread([this] { waitForSignals(); });
}

TerminationSignals::~TerminationSignals() {
    for (int quit : quitSignals) {
        signal(quit, SIG_DFL);
    }
    signalWriteFd = -1;
    if (reader_.joinable()) {
        ::shutdown(fds_[1], SHUT_WR);  // the reader sees the end and returns
        reader_.join();
    }
    for (int fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void TerminationSignals::waitForSignals() {
    const int flags = ::fcntl(fds_[0], F_GETFL);
    ::fcntl(fds_[0], F_SETFL, flags & ~O_NONBLOCK);
    char buffer[16];
    // Signals arriving together may be read as one chunk and post one event; read returns 0 once
    // the write side is shut down.
    while (::read(fds_[0], buffer, sizeof buffer) > 0) {
        QCoreApplication::postEvent(this, new QEvent(terminateEvent), Qt::HighEventPriority);
    }
}

bool TerminationSignals::event(QEvent* event) {
    if (event->type() != terminateEvent) {
        return QObject::event(event);
    }
    if (onTerminate_) {
        onTerminate_();
    }
    return true;
}

}  // namespace lumelo
