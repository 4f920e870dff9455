/*
 * Runs a per-user Unix stream socket where local agents write newline-separated JSON lines. Each
 * valid line becomes a NotificationInfo handed to the receive callback. listen() makes the
 * socket's folder private and binds the socket once, at construction. acceptAll takes only peers
 * of the same user, up to a cap, and gives each one a Connection keyed by its fd, with a read
 * notifier and an idle timer. read appends raw bytes and deliverLines cuts out whole lines. close
 * tears a connection down and lets accepting resume. Line size, lines per connection, connections
 * and lines per event-loop turn are all bounded.
 */
#include "lumelo/platform/AgentsSocketServer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "lumelo/contract/AgentWire.h"
#include "lumelo/contract/AgentsSocket.h"
#include "lumelo/platform/OwnedFd.h"

namespace lumelo {

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// A line is flat; a little nesting in values it does not use is let by.
constexpr int maxNesting = 8;

// Builds a message such as "\"/x\" can't be opened (Permission denied)" from an errno value.
std::string because(const fs::path& path, const char* what, int error) {
    return "\"" + path.string() + "\" " + what + " (" + std::strerror(error) + ")";
}

// Rejects control bytes and DEL. Bytes at 0x80 and above pass, so UTF-8 text is kept.
bool printable(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

// The text under `key`: absent (nothing stored) or too long (false).
bool takeText(const json& object, const char* key, std::size_t maxBytes, NotificationInfo& info) {
    auto found = object.find(key);
    // A value that is not a string is treated like a missing one. A text of exactly maxBytes is
    // still kept.
    if (found == object.end() || !found->is_string()) {
        return true;
    }
    const auto& text = found->get_ref<const std::string&>();
    if (text.size() > maxBytes) {
        return false;
    }
    info.insert_or_assign(key, text);
    return true;
}

}  // namespace

fs::path agentsSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty path makes listen() report the missing runtime directory as the problem.
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    return fs::path(runtime) / agents_socket::folderName / agents_socket::fileName;
}

std::string thisHostName() {
    std::array<char, 256> name{};
    // One byte is held back in the zeroed buffer, so a truncated name still ends in a NUL.
    if (::gethostname(name.data(), name.size() - 1) != 0) {
        return {};
    }
    return name.data();
}

// Returns nullopt for anything but a JSON object of at most eight levels whose source and state
// are texts within the size limits. An optional host must be printable. A host equal to
// `localHost` is removed, so only events from other machines carry one.
std::optional<NotificationInfo> agentEventFromLine(std::string_view line,
                                                   std::string_view localHost) {
    // Opening an object or array at depth eight or more throws out of the parser. The handler
    // below catches that with every other parse error.
    json::parser_callback_t limitDepth = [](int depth, json::parse_event_t kind, json&) {
        if ((kind == json::parse_event_t::object_start ||
             kind == json::parse_event_t::array_start) &&
            depth >= maxNesting) {
            throw std::length_error("nested too deeply");
        }
        return true;
    };
    json object;
    try {
        object = json::parse(line, limitDepth);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!object.is_object()) {
        return std::nullopt;
    }
    using namespace agent_wire;
    NotificationInfo info;
    const auto word = agents_socket::maxWordBytes;
    // An over-long text rejects the whole line rather than being cut.
    if (!takeText(object, sourceKey, word, info) || !takeText(object, stateKey, word, info) ||
        !takeText(object, sessionKey, word, info) ||
        !takeText(object, hostKey, agents_socket::maxHostBytes, info)) {
        return std::nullopt;
    }
    if (!notificationText(info, sourceKey) || !notificationText(info, stateKey)) {
        return std::nullopt;
    }
    if (const auto* host = notificationText(info, hostKey)) {
        if (!printable(*host)) {
            return std::nullopt;
        }
        if (*host == localHost) {
            info.erase(hostKey);
        }
    }
    return info;
}

// One accepted client. `lines` counts every line it has sent over its whole life. `owner` parents
// the Qt objects, so deleting it removes them together.
struct AgentsSocketServer::Connection {
    OwnedFd fd;
    std::string buffer;
    int lines = 0;
    bool refused = false;            // beyond a bound: closed without reading on
    std::unique_ptr<QObject> owner;  // its notifier and idle timer
};

AgentsSocketServer::AgentsSocketServer(fs::path path, std::string localHost, Receive receive,
                                       QObject* parent)
    : QObject(parent),
      path_(std::move(path)),
      localHost_(std::move(localHost)),
      receive_(std::move(receive)) {
    listen();
}

AgentsSocketServer::~AgentsSocketServer() {
    // close() erases the entry it is given, so this loop ends. Afterwards the listening socket is
    // closed and its file removed.
    while (!connections_.empty()) {
        close(connections_.begin()->first);
    }
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
    }
}

// Any failure sets problem_ and returns without a listener. The order matters: folder, ownership,
// permissions, stale file, bind, then socket permissions.
void AgentsSocketServer::listen() {
    if (path_.empty()) {
        problem_ = "There is no XDG_RUNTIME_DIR for the agents socket.";
        return;
    }
    const fs::path folder = path_.parent_path();
    // An existing folder is accepted here; its owner and mode are checked next.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        problem_ = because(folder, "can't be created", errno);
        return;
    }
    // O_NOFOLLOW makes a symlink in the folder's place fail to open instead of being followed.
    OwnedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    if (dir.get() < 0 || ::fstat(dir.get(), &status) != 0) {
        problem_ = because(folder, "can't be opened", errno);
        return;
    }
    if (status.st_uid != ::geteuid()) {
        problem_ = "\"" + folder.string() + "\" belongs to another user";
        return;
    }
    // Only this user may reach the socket, whatever the folder was made with.
    if ((status.st_mode & 07777) != 0700 && ::fchmod(dir.get(), 0700) != 0) {
        problem_ = because(folder, "can't be made private", errno);
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path_.string();
    // sun_path must hold the text plus its NUL, so a text of exactly that size is refused too.
    if (text.size() >= sizeof address.sun_path) {
        problem_ = "\"" + text + "\" is too long a path for a socket";
        return;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    // A socket left by a Lumelo that ended without removing it: only the one
    // running Lumelo (the instance lock) gets here.
    struct stat existing {};
    // lstat does not follow a symlink. Only an existing socket is removed; anything else is
    // reported and left alone.
    if (::lstat(text.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            problem_ = "\"" + text + "\" is in the way of the agents socket";
            return;
        }
        ::unlink(text.c_str());
    }
    // Non-blocking, so the accept loop ends on EAGAIN instead of hanging.
    OwnedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (listener.get() < 0 ||
        ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        problem_ = because(path_, "can't be made a socket", errno);
        return;
    }
    // On failure the just-bound socket file is removed. The OwnedFd closes the descriptor on
    // return.
    if (::chmod(text.c_str(), 0600) != 0 ||
        ::listen(listener.get(), agents_socket::listenBacklog) != 0) {
        problem_ = because(path_, "can't be listened at", errno);
        ::unlink(text.c_str());
        return;
    }
    listener_ = listener.release();
    accepting_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &AgentsSocketServer::acceptAll);
}

// Takes every waiting connection until the queue is empty or the cap is reached. Only reaching the
// cap disables the notifier.
void AgentsSocketServer::acceptAll() {
    while (int(connections_.size()) < agents_socket::maxConnections) {
        OwnedFd fd(::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // none waiting (or none to be had now)
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            peer.uid != ::geteuid()) {
            // SO_PEERCRED gives the uid of the connecting process. The fd closes as it leaves
            // scope.
            continue;  // another user: closed unheard
        }
        // The fd number is the map key; it is unique while the descriptor stays open.
        const int id = fd.get();
        auto connection = std::make_unique<Connection>();
        connection->fd = std::move(fd);
        connection->owner = std::make_unique<QObject>();
        auto* readable = new QSocketNotifier(id, QSocketNotifier::Read, connection->owner.get());
        connect(readable, &QSocketNotifier::activated, this, [this, id] { read(id); });
        auto* idle = new QTimer(connection->owner.get());
        idle->setObjectName(QStringLiteral("idle"));
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, id] { close(id); });
        // Closes the connection if nothing arrives within the limit; read() restarts it on every
        // chunk.
        idle->start(agents_socket::idleLimitMs);
        connections_.emplace(id, std::move(connection));
    }
    // Full: the rest wait in the listen queue until a connection closes.
    accepting_->setEnabled(false);
}

void AgentsSocketServer::read(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    Connection& connection = *found->second;
    // Caps work across all connections within one event-loop turn, so one busy client cannot
    // starve the others.
    if (linesThisTurn_ >= maxLinesPerTurn) {
        return;  // left in the socket: the notifier asks again after this turn
    }
    std::array<char, 16384> chunk{};
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    // EINTR and EAGAIN are transient, so the connection is kept.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // Zero is the peer's end of stream; a negative value is a real error. Both close the
    // connection.
    if (got <= 0) {
        // The end: a last line without its line feed still counts.
        if (!connection.buffer.empty()) {
            connection.buffer.push_back('\n');
            deliverLines(connection);
        }
        close(fd);
        return;
    }
    connection.buffer.append(chunk.data(), std::size_t(got));
    // Finds the timer by the object name set in acceptAll.
    if (auto* idle = connection.owner->findChild<QTimer*>(QStringLiteral("idle"))) {
        idle->start(agents_socket::idleLimitMs);
    }
    deliverLines(connection);
    // A buffer still over the line limit after delivery holds an unfinished line that is already
    // too long. The connection is closed rather than waiting for the rest.
    if (connection.refused || connection.buffer.size() > agents_socket::maxLineBytes) {
        close(fd);
    }
}

void AgentsSocketServer::deliverLines(Connection& connection) {
    // Queues at most one reset per turn, so the counter returns to zero only after the events
    // already queued have run.
    if (!turnReset_) {
        turnReset_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                linesThisTurn_ = 0;
                turnReset_ = false;
            },
            Qt::QueuedConnection);
    }
    std::size_t start = 0;
    // For example, the buffer "a\nb\nc" delivers "a" and "b", erases 4 bytes and keeps "c" for the
    // next chunk.
    for (std::size_t end; (end = connection.buffer.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string_view line(connection.buffer.data() + start, end - start);
        // The refused line is not delivered. `start` stays before it, and read() then closes the
        // connection.
        if (++connection.lines > agents_socket::maxLinesPerConnection ||
            line.size() > agents_socket::maxLineBytes) {
            connection.refused = true;
            break;
        }
        // Lines that fail to parse still count toward the turn's cap.
        ++linesThisTurn_;
        if (auto info = agentEventFromLine(line, localHost_)) {
            receive_(*info);
        }
    }
    connection.buffer.erase(0, start);
}

void AgentsSocketServer::close(int fd) {
    auto found = connections_.find(fd);
    if (found == connections_.end()) {
        return;
    }
    // Possibly inside its own notifier's signal: the notifier goes once the
    // event loop has a turn.
    auto owner = std::move(found->second->owner);
    // Disabled and stopped at once, so neither the notifier nor the timer fires for the erased fd
    // before deletion.
    for (auto* notifier : owner->findChildren<QSocketNotifier*>()) {
        notifier->setEnabled(false);
    }
    for (auto* timer : owner->findChildren<QTimer*>()) {
        timer->stop();
    }
    owner.release()->deleteLater();
    connections_.erase(found);
    // A freed slot lets accepting resume; connections waiting in the queue make the notifier fire
    // again.
    if (accepting_ && !accepting_->isEnabled()) {
        accepting_->setEnabled(true);
    }
}

}  // namespace lumelo
