#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <chrono>
#include <functional>

namespace lumelo {

// How much of an answer is read, and for how long.
struct ReplyLimits {
    // The most of the answer's body kept; a longer body ends the exchange.
    qint64 maxBodyBytes = 64 * 1024;
    // The whole exchange, from the request to the body's last byte: a server
    // that trickles its answer runs out of it like one that never answers.
    std::chrono::milliseconds deadline{30000};
    // Asked once the status is known: false ends the exchange there, without
    // the body. Empty: every body is read.
    std::function<bool(int status)> wantsBody = {};
};

// How one exchange ended.
struct BoundedReply {
    enum class End {
        answered,  // the answer arrived whole (any status), or its body wasn't wanted
        tooLarge,  // the body would be longer than the limit: not read
        timedOut,  // the deadline passed first
        failed,    // the transfer broke: see `error`
    };
    End end = End::failed;
    // The HTTP status; 0 when no answer's head arrived.
    int status = 0;
    // answered: the body (none when it wasn't wanted).
    QByteArray body;
    // The transport's verdict: for an answer, Qt's reading of its status.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
};

// Reads `reply` within `limits` and calls `done` exactly once, on the
// reply's thread, when it ends; a reply cut short is aborted. Owns `reply`
// from now on and deletes it later. `done` is not called when `reply` is
// destroyed first (its manager went away).
void readBounded(QNetworkReply* reply, ReplyLimits limits,
                 std::function<void(const BoundedReply&)> done);

}  // namespace lumelo
