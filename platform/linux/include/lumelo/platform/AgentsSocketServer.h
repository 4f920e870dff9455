#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lumelo/ports/NotificationCenter.h"

class QSocketNotifier;

namespace lumelo {

// $XDG_RUNTIME_DIR/lumelo/agents.sock (lumelo/contract/AgentsSocket.h);
// empty without XDG_RUNTIME_DIR.
std::filesystem::path agentsSocketPath();

// This machine's host name (gethostname); empty when it cannot be told.
std::string thisHostName();

// One line of the agents socket as the agent monitor takes it: the text
// values of source, state and session, and the host ("" when it is
// `localHost` or not given). Every other key is dropped: nothing that comes
// in here can name a file or a process to the application. Nothing for a
// line that is not one JSON object, lacks a text source or state, or carries
// a word or host beyond the socket's bounds or a host with control
// characters in it.
std::optional<NotificationInfo> agentEventFromLine(std::string_view line,
                                                   std::string_view localHost);

// The agents socket: agents on other machines (an SSH RemoteForward) or in
// containers report here, one JSON object per line, as lumelo-hook does on
// the bus. Only processes of this user are heard (SO_PEERCRED; sshd
// forwarding for the user runs as the user); every other connection is
// closed at once. Bounded: lines of agents_socket::maxLineBytes, at most
// agents_socket::maxConnections at a time (the rest wait in the listen
// queue), maxLinesPerConnection lines each, closed after idleLimitMs of
// silence, and at most maxLinesPerTurn lines before the event loop gets a
// turn, as for the bus. Main thread only.
class AgentsSocketServer final : public QObject {
  public:
    using Receive = std::function<void(const NotificationInfo&)>;

    static constexpr int maxLinesPerTurn = 2000;

    // Makes the socket's folder (0700, the user's own), replaces a socket
    // left at `path` by an earlier run and listens there (0600). `receive`
    // hears every accepted line, on the main thread. When any of that fails,
    // nothing listens and problem() says why.
    AgentsSocketServer(std::filesystem::path path, std::string localHost, Receive receive,
                       QObject* parent = nullptr);
    // Stops listening and removes the socket.
    ~AgentsSocketServer() override;

    AgentsSocketServer(const AgentsSocketServer&) = delete;
    AgentsSocketServer& operator=(const AgentsSocketServer&) = delete;

    bool isListening() const { return listener_ >= 0; }
    const std::string& problem() const { return problem_; }
    const std::filesystem::path& path() const { return path_; }
    // Connections open now.
    int connectionCount() const { return int(connections_.size()); }

  private:
    struct Connection;

    void listen();
    void acceptAll();
    void read(int fd);
    void close(int fd);
    void deliverLines(Connection& connection);

    std::filesystem::path path_;
    std::string localHost_;
    Receive receive_;
    std::string problem_;
    int listener_ = -1;
    QSocketNotifier* accepting_ = nullptr;
    std::map<int, std::unique_ptr<Connection>> connections_;
    int linesThisTurn_ = 0;
    bool turnReset_ = false;
};

}  // namespace lumelo
