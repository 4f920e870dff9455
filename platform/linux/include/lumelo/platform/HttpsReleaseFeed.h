#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>

#include "lumelo/ports/ReleaseFeed.h"

class QNetworkReply;

namespace lumelo {

// The release feed read over HTTPS with the certificate checked: a redirect
// may not leave HTTPS, a feed longer than ReleaseFeed::maxBytes is refused
// unread, and a server that stops answering fails after 30 s.
class HttpsReleaseFeed final : public QObject, public ReleaseFeed {
    Q_OBJECT
  public:
    // `address` empty: not configured. `extraAuthorities` are trusted besides
    // the system's certificate authorities.
    explicit HttpsReleaseFeed(QString address, QList<QSslCertificate> extraAuthorities = {},
                              QObject* parent = nullptr);
    ~HttpsReleaseFeed() override;

    bool isConfigured() const override { return !address_.isEmpty(); }
    void fetch(std::function<void(Result)> done) override;

  private:
    QString address_;
    QList<QSslCertificate> extraAuthorities_;
    QNetworkAccessManager network_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace lumelo
