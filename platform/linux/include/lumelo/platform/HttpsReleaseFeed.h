#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <chrono>

#include "lumelo/ports/ReleaseFeed.h"

class QNetworkReply;

namespace lumelo {

// The release feed read over HTTPS with the certificate checked: a redirect
// may not leave HTTPS, a feed longer than ReleaseFeed::maxBytes is refused
// unread, and a fetch that hasn't ended within its deadline (30 s), however
// the server dribbles, fails as timed out.
class HttpsReleaseFeed final : public QObject, public ReleaseFeed {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds defaultDeadline{30000};

    // `address` empty: not configured. `extraAuthorities` are trusted besides
    // the system's certificate authorities.
    explicit HttpsReleaseFeed(QString address, QList<QSslCertificate> extraAuthorities = {},
                              std::chrono::milliseconds deadline = defaultDeadline,
                              QObject* parent = nullptr);
    ~HttpsReleaseFeed() override;

    bool isConfigured() const override { return !address_.isEmpty(); }
    void fetch(std::function<void(Result)> done) override;

  private:
    QString address_;
    QList<QSslCertificate> extraAuthorities_;
    std::chrono::milliseconds deadline_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace lumelo
