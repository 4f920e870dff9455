/*
 * Fetches the release feed over HTTPS and reports either its body as a string or a user-facing
 * Failure through a single callback. fetch rejects addresses that aren't https or have no host. It
 * verifies the peer against the default authorities plus any extra ones. The reply goes to
 * readBounded, which caps the body at maxBytes and enforces the deadline. The helpers here map
 * each ending to text, and the destructor disconnects and aborts a reply still held.
 */
#include "lumelo/platform/HttpsReleaseFeed.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "lumelo/platform/BoundedReply.h"

namespace lumelo {

namespace {

ReleaseFeed::Failure failure(std::string message) {
    return {std::move(message)};
}

ReleaseFeed::Failure timedOutFailure(std::chrono::milliseconds deadline) {
    // Seconds are truncated: a 2500 ms deadline reads as 2 seconds.
    return failure("The update server timed out: it didn't answer within " +
                   std::to_string(deadline.count() / 1000) + " seconds. Try again later.");
}

ReleaseFeed::Failure tooLargeFailure() {
    // Shown as maxBytes divided by 1024, truncated to whole KB.
    return failure("The update feed is larger than Lumelo accepts (" +
                   std::to_string(ReleaseFeed::maxBytes / 1024) + " KB), so it wasn't read.");
}

// Transport errors Qt names by code get their own wording first; otherwise an HTTP status of 400
// or more is quoted, and anything else falls back to Qt's error text.
ReleaseFeed::Failure explain(const BoundedReply& reply) {
    switch (reply.error) {
        case QNetworkReply::SslHandshakeFailedError:
            return failure(
                "The update server's certificate couldn't be verified, so Lumelo didn't trust "
                "its answer.");
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
            return failure(
                "Lumelo couldn't reach the update server. Check that this computer is online, "
                "then try again.");
        case QNetworkReply::InsecureRedirectError:
            return failure("The update server sent Lumelo to an address that isn't secure.");
        default:
            break;
    }
    if (reply.status >= 400) {
        return failure("The update server answered with an error (HTTP " +
                       std::to_string(reply.status) + ").");
    }
    return failure("Checking for updates failed: " + reply.errorString.toStdString());
}

}  // namespace

HttpsReleaseFeed::HttpsReleaseFeed(QString address, QList<QSslCertificate> extraAuthorities,
                                   std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      extraAuthorities_(std::move(extraAuthorities)),
      deadline_(deadline) {
    // Redirects from https to http are refused and end as InsecureRedirectError, which explain
    // words separately.
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpsReleaseFeed::~HttpsReleaseFeed() {
    if (reply_) {
        reply_->disconnect();
        reply_->abort();
    }
}

void HttpsReleaseFeed::fetch(std::function<void(Result)> done) {
    const QUrl url(address_);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        // Deferred through the event loop so done is not called before fetch returns, just as on
        // the network path.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(
                failure("The update feed's address isn't an https address, so Lumelo won't "
                        "read it."));
        });
        return;
    }
    QNetworkRequest request(url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraAuthorities_.isEmpty()) {
        tls.addCaCertificates(extraAuthorities_);
    }
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network_.get(request);
    // Kept so the destructor can abort a request still running.
    reply_ = reply;
    // Copied into the lambda so the timeout message names the deadline this request ran with.
    const auto deadline = deadline_;
    readBounded(reply, {.maxBodyBytes = qint64(maxBytes), .deadline = deadline},
                [done = std::move(done), deadline](const BoundedReply& answer) {
                    switch (answer.end) {
                        case BoundedReply::End::tooLarge:
                            done(tooLargeFailure());
                            break;
                        case BoundedReply::End::timedOut:
                            done(timedOutFailure(deadline));
                            break;
                        case BoundedReply::End::answered:
                            if (answer.error == QNetworkReply::NoError) {
                                done(answer.body.toStdString());
                                break;
                            }
                            // An answered reply that still carries an error, such as a 404, is
                            // explained like a failure.
                            [[fallthrough]];
                        case BoundedReply::End::failed:
                            done(explain(answer));
                            break;
                    }
                });
}

}  // namespace lumelo
