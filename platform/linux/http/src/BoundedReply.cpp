/*
 * Bounds one QNetworkReply by time, body size and status. readBounded puts the reply in a shared
 * Exchange, which the lambdas on the reply's signals and on a single-shot timer keep alive.
 * readStatus acts once the head arrives and may end the exchange early. take copies the arrived
 * bytes into the body. finished runs both of them a last time and sorts the outcome. Each path
 * ends in end, which acts only once: it aborts an unfinished reply, schedules its deletion and
 * hands the result to done.
 */
#include "lumelo/platform/BoundedReply.h"

#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace lumelo {

namespace {

// The exchange while it runs.
struct Exchange {
    QNetworkReply* reply;
    ReplyLimits limits;
    std::function<void(const BoundedReply&)> done;
    BoundedReply result;
    QTimer* deadline = nullptr;
    bool over = false;

    void end(BoundedReply::End how) {
        if (over) {
            return;
        }
        over = true;
        deadline->stop();
        result.end = how;
        if (result.error == QNetworkReply::NoError) {
            result.error = reply->error();
            result.errorString = reply->errorString();
        }
        // Disconnected before abort, so the finished signal that abort emits cannot call
        // finished() again.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (!reply->isFinished()) {
            reply->abort();
        }
        reply->deleteLater();
        // Last: `done` may let go of whatever holds the manager.
        auto finish = std::move(done);
        finish(result);
    }

    void readStatus() {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No HTTP head yet: a later metaDataChanged or finished tries again.
        if (!status.isValid()) {
            return;
        }
        result.status = status.toInt();
        if (limits.wantsBody && !limits.wantsBody(result.status)) {
            end(BoundedReply::End::answered);
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the limit is refused before any byte of the body is read.
        if (length.isValid() && length.toLongLong() > limits.maxBodyBytes) {
            end(BoundedReply::End::tooLarge);
        }
    }

    // Takes what arrived, up to one byte over the limit; true while within it.
    bool take() {
        // Asks only for what reaches limit+1. With a 64 KiB limit and an empty body, that is 65537
        // bytes, and one byte over proves the body too long.
        result.body.append(reply->read(limits.maxBodyBytes + 1 - result.body.size()));
        if (result.body.size() > limits.maxBodyBytes) {
            result.body.clear();
            end(BoundedReply::End::tooLarge);
            return false;
        }
        return true;
    }

    void finished() {
        // Reads the status again in case metaDataChanged never carried it.
        readStatus();
        if (over || !take()) {
            return;
        }
        const auto error = reply->error();
        // Codes below 200 are the transport's; from 200 on Qt names the status of an answer.
        const bool answered = result.status != 0 && (error == QNetworkReply::NoError ||
                                                     error >= QNetworkReply::ContentAccessDenied);
        end(answered ? BoundedReply::End::answered : BoundedReply::End::failed);
    }
};

}  // namespace

void readBounded(QNetworkReply* reply, ReplyLimits limits,
                 std::function<void(const BoundedReply&)> done) {
    auto exchange =
        std::make_shared<Exchange>(Exchange{reply, std::move(limits), std::move(done), {}});
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [exchange] { exchange->readStatus(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [exchange] { exchange->take(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange] { exchange->finished(); });
    // Parented to the reply, so the timer and its lambda die with it.
    exchange->deadline = new QTimer(reply);
    exchange->deadline->setSingleShot(true);
    QObject::connect(exchange->deadline, &QTimer::timeout, reply,
                     [exchange] { exchange->end(BoundedReply::End::timedOut); });
    exchange->deadline->start(exchange->limits.deadline);
}

}  // namespace lumelo
