/*
 * Finds the agents socket and writes one report to it as a single JSON line. agentsSocketTarget
 * picks the path from the environment, and agentSocketLine with hostName builds the line.
 * sendToAgentsSocket connects through connectBy and writes the line, both under one steady-clock
 * deadline taken from the caller's budget. Failed system calls come back as -1, false or an empty
 * value rather than as exceptions.
 */
#include "AgentSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "lumelo/contract/AgentWire.h"
#include "lumelo/contract/AgentsSocket.h"

namespace lumelo::hook {

namespace {

using Clock = std::chrono::steady_clock;

// A full listen queue (hundreds of hooks at once) is tried again this often.
constexpr auto retryPause = std::chrono::milliseconds(5);

// Clamps to zero once the deadline has passed, so poll gets 0 (return at once) rather than a
// negative timeout, which would make it wait without limit.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// A connected socket, or -1 once the deadline passed or the socket refused.
int connectBy(const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        // Non-blocking, so a connect to a full listen queue fails at once with EAGAIN instead of
        // waiting; a fresh socket is made on each try because the failed one is closed.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        const int error = errno;
        ::close(fd);
        // Only EAGAIN and EINTR are tried again, and only while one more pause still ends before
        // the deadline; with 3 ms left the loop gives up rather than sleep 5 ms past it.
        if ((error != EAGAIN && error != EINTR) || Clock::now() + retryPause >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(retryPause);
    }
}

}  // namespace

SocketTarget agentsSocketTarget(const ReadEnvironment& environment) {
    // A forced path is returned as it is, with no check that a socket exists there.
    if (auto forced = environment(agents_socket::pathVariable); !forced.empty()) {
        return {forced, true};
    }
    const auto home = environment("HOME");
    if (home.empty()) {
        return {};
    }
    std::string path = home;
    // HOME is known to be non-empty here, so back() is valid; a slash is added only when missing,
    // so "/home/a" and "/home/a/" give the same path.
    if (path.back() != '/') {
        path += '/';
    }
    path += agents_socket::remoteFolder;
    path += '/';
    path += agents_socket::fileName;
    return {path, false};
}

bool isOwnSocket(const std::string& path) {
    struct stat status {};
    // lstat does not follow a symlink, so a link at the path fails the socket test; the owner must
    // also be the effective user.
    return ::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_uid == ::geteuid();
}

std::string agentSocketLine(const AgentNotification& report, std::string_view host) {
    using namespace agent_wire;
    nlohmann::ordered_json line{{sourceKey, report.source},
                                {stateKey, report.state},
                                {sessionKey, report.session},
                                {hostKey, std::string(host)}};
    // Compact output with no indentation; replace turns invalid UTF-8 into U+FFFD instead of
    // throwing, and the line feed ends the record.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string hostName() {
    std::array<char, 256> name{};
    // One byte is held back and the array starts zeroed, so the name stays NUL-terminated even
    // when gethostname truncates it.
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

bool sendToAgentsSocket(const std::string& path, std::string_view line,
                        std::chrono::milliseconds budget) {
    const auto deadline = Clock::now() + budget;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its NUL must fit in sun_path; a longer path cannot be addressed and fails
    // before any connect is tried.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = connectBy(address, deadline);
    if (fd < 0) {
        return false;
    }
    while (!line.empty()) {
        // Partial sends loop until the line is gone; MSG_NOSIGNAL turns a closed peer into an
        // error instead of SIGPIPE.
        const ssize_t wrote = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        if (wrote > 0) {
            line.remove_prefix(std::size_t(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        pollfd ready{fd, POLLOUT, 0};
        // A full send buffer waits for POLLOUT for the rest of the budget; a zero send, any other
        // error or a poll timeout ends the loop.
        if (wrote < 0 && errno == EAGAIN && ::poll(&ready, 1, millisecondsLeft(deadline)) > 0) {
            continue;
        }
        break;
    }
    ::close(fd);
    // True only when the whole line went out.
    return line.empty();
}

}  // namespace lumelo::hook
