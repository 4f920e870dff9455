#include "lumelo/platform/HttpsReleaseFeed.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace lumelo {

namespace {

constexpr int kTimeoutMs = 30000;

ReleaseFeed::Failure failure(std::string message) {
    return {std::move(message)};
}

ReleaseFeed::Failure tooLargeFailure() {
    return failure("The update feed is larger than Lumelo accepts (" +
                   std::to_string(ReleaseFeed::maxBytes / 1024) + " KB), so it wasn't read.");
}

ReleaseFeed::Failure explain(QNetworkReply& reply) {
    switch (reply.error()) {
        case QNetworkReply::SslHandshakeFailedError:
            return failure(
                "The update server's certificate couldn't be verified, so Lumelo didn't trust "
                "its answer.");
        case QNetworkReply::TimeoutError:
            return failure("The update server didn't answer in time. Try again later.");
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
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        return failure("The update server answered with an error (HTTP " + std::to_string(status) +
                       ").");
    }
    return failure("Checking for updates failed: " + reply.errorString().toStdString());
}

}  // namespace

HttpsReleaseFeed::HttpsReleaseFeed(QString address, QList<QSslCertificate> extraAuthorities,
                                   QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      extraAuthorities_(std::move(extraAuthorities)) {
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

HttpsReleaseFeed::~HttpsReleaseFeed() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void HttpsReleaseFeed::fetch(std::function<void(Result)> done) {
    const QUrl url(address_);
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done(
                failure("The update feed's address isn't an https address, so Lumelo won't "
                        "read it."));
        });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!extraAuthorities_.isEmpty()) {
        tls.addCaCertificates(extraAuthorities_);
    }
    request.setSslConfiguration(tls);
    QNetworkReply* reply = network_.get(request);
    reply_ = reply;

    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    auto refuse = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > qint64(maxBytes)) {
            refuse();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, body, tooLarge, refuse] {
        if (*tooLarge) {
            return;
        }
        body->append(reply->read(qint64(maxBytes) + 1 - body->size()));
        if (body->size() > qsizetype(maxBytes)) {
            refuse();
        }
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, body, tooLarge, done = std::move(done)] {
                reply->deleteLater();
                if (!*tooLarge && reply->error() == QNetworkReply::NoError) {
                    body->append(reply->readAll());
                    *tooLarge = body->size() > qsizetype(maxBytes);
                }
                if (*tooLarge) {
                    done(tooLargeFailure());
                } else if (reply->error() != QNetworkReply::NoError) {
                    done(explain(*reply));
                } else {
                    done(body->toStdString());
                }
            });
}

}  // namespace lumelo
