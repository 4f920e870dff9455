#pragma once

#include <QList>
#include <QSslCertificate>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lumelo/feedback/AppAttestClient.h"
#include "lumelo/feedback/FeedbackSender.h"

class QNetworkAccessManager;

namespace lumelo::feedback {

// Sends one piece of feedback to the maker's web site as a single signed
// HTTPS POST to "/api/support": the sorted JSON body, a timestamp, the
// HMAC-SHA256 signature over both, and, where the device can attest, the
// attestation in the body and an assertion header. Only a 200 answer is
// success. Nothing is retried or queued. The secret is used as the HMAC key
// and for nothing else: it is never logged, shown or written anywhere.
// Main thread; requests run asynchronously on the event loop.
class FeedbackService final : public FeedbackSender {
  public:
    static constexpr const char* path = "/api/support";
    static constexpr std::chrono::milliseconds defaultTimeout{20000};
    // The most of a refusal's body read for its message; a longer one is not
    // read, and the refusal shows its status.
    static constexpr std::int64_t maxAnswerBytes = 64 * 1024;

    struct Config {
        // The signing secret; empty (or an unexpanded placeholder): feedback
        // is not available.
        std::string secret;
        // The web site's host name, optionally with ":port".
        std::string host;
        // The app and system as the request describes them, asked at every send.
        std::function<AppIdentity()> identity = currentIdentity;
        // Seconds since 1970, asked at every send.
        std::function<std::int64_t()> now = secondsSince1970;
        // How long the whole request may take, the answer's last byte
        // included, before it fails as a network error that says so.
        std::chrono::milliseconds timeout = defaultTimeout;
        // Trusted in addition to the system's certificate authorities (tests).
        QList<QSslCertificate> extraCaCertificates = {};
    };

    FeedbackService(Config config, AppAttestClient& attestation);
    ~FeedbackService() override;

    bool isConfigured() const override;
    void send(Category category, const std::string& message, const std::string& email,
              Done done) override;

    // This build's name and version and the running kernel's version.
    static AppIdentity currentIdentity();
    static std::int64_t secondsSince1970();

  private:
    // One request on its way out.
    struct Outgoing {
        std::string body;
        std::string userAgent;
        std::string timestamp;
        std::optional<std::string> assertion;
    };
    void post(Outgoing outgoing, const std::optional<KeyAndAttestation>& attestation, Done done);
    void transfer(const Outgoing& outgoing, Done done);

    Config config_;
    std::optional<std::string> secret_;
    AppAttestClient& attestation_;
    // Owned here so that no answer arrives after the service is gone.
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace lumelo::feedback
