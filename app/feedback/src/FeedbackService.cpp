/*
 * Sends a user's feedback as a signed JSON POST over HTTPS and reports one optional error through
 * the `done` callback. `send` stops at once when no usable secret was configured. Otherwise it
 * asks the attestation client for a key pair, builds and serializes the body, and passes it to
 * `post`. `post` stamps the timestamp and, when a pair exists, first gets an assertion over that
 * timestamp and body. `transfer` then adds the signature headers and reads the answer through
 * `readBounded`, whose ending is mapped to success or a `FeedbackError`.
 */
#include "lumelo/feedback/FeedbackService.h"

#include <sys/utsname.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include "lumelo/buildinfo/BuildSettings.h"
#include "lumelo/platform/BoundedReply.h"

namespace lumelo::feedback {

namespace {

QByteArray bytes(const std::string& text) {
    return QByteArray::fromStdString(text);
}

// What became of the request: success, the server's refusal, or why it
// never answered.
std::optional<FeedbackError> outcome(const BoundedReply& reply, const std::string& host) {
    switch (reply.end) {
        case BoundedReply::End::answered:
            return errorForAnswer(reply.status, reply.body.toStdString());
        case BoundedReply::End::tooLarge:
            // No message of a sensible size: the status alone speaks.
            return FeedbackError::server(reply.status, {});
        case BoundedReply::End::timedOut:
            return FeedbackError::network(host, "The request timed out.");
        case BoundedReply::End::failed:
            break;
    }
    // A failure that carries no Qt error code still gets a reason, so the description never ends
    // in an empty text.
    if (reply.error == QNetworkReply::NoError) {
        return FeedbackError::network(host, "no response");
    }
    return FeedbackError::network(host, reply.errorString.toStdString());
}

}  // namespace

// `secret_` is read from `config_.secret`, not from the moved-from parameter. This needs `config_`
// to be declared before `secret_`, because members are initialized in declaration order.
// `usableSecret` turns an empty secret or the literal placeholder into nullopt.
FeedbackService::FeedbackService(Config config, AppAttestClient& attestation)
    : config_(std::move(config)),
      secret_(usableSecret(config_.secret)),
      attestation_(attestation),
      network_(std::make_unique<QNetworkAccessManager>()) {
    config_.secret.clear();  // kept once, in secret_
}

FeedbackService::~FeedbackService() = default;

// If `uname` fails, the release is empty and `osVersionFromRelease` yields "0.0.0". A release such
// as "6.1.0-18-amd64" becomes "6.1.0".
AppIdentity FeedbackService::currentIdentity() {
    utsname system{};
    const std::string release = ::uname(&system) == 0 ? system.release : "";
    return {buildinfo::appName(), buildinfo::appVersion(), osVersionFromRelease(release)};
}

std::int64_t FeedbackService::secondsSince1970() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

bool FeedbackService::isConfigured() const {
    return secret_.has_value();
}

void FeedbackService::send(Category category, const std::string& message, const std::string& email,
                           Done done) {
    // Without a secret, `done` runs synchronously and the attestation client is never asked, so
    // the platform sees no key calls.
    if (!secret_) {
        done(FeedbackError::notConfigured());
        return;
    }
    // The lambda captures `this`, so the service must outlive the pending callback. It copies
    // `message` and `email` because the caller's strings may be gone by then. A nullopt pair
    // leaves the attest keys out of the body.
    attestation_.keyAndAttestation([this, category, message, email, done = std::move(done)](
                                       std::optional<KeyAndAttestation> pair) mutable {
        const auto identity = config_.identity();
        const auto body = serializeBody(makeBody(identity, category, message, email, pair));
        post(Outgoing{body, userAgent(identity), {}, std::nullopt}, pair, std::move(done));
    });
}

void FeedbackService::post(Outgoing outgoing, const std::optional<KeyAndAttestation>& attestation,
                           Done done) {
    // The timestamp is taken after attestation finishes and before the assertion, because the
    // assertion and the signature both cover "timestamp\nbody".
    outgoing.timestamp = timestampText(config_.now());
    if (!attestation) {
        transfer(outgoing, std::move(done));
        return;
    }
    // If the assertion fails, the request still goes out, only without the assertion header.
    attestation_.assertion(
        attestation->keyId, outgoing.timestamp, outgoing.body,
        [this, outgoing, done = std::move(done)](std::optional<std::string> assertion) mutable {
            outgoing.assertion = std::move(assertion);
            transfer(outgoing, std::move(done));
        });
}

void FeedbackService::transfer(const Outgoing& outgoing, Done done) {
    // The binding order must match the member order of `Outgoing`: body, agent, timestamp,
    // assertion.
    const auto& [body, agent, timestamp, assertion] = outgoing;
    const auto host = config_.host;
    QNetworkRequest request(QUrl(QString::fromStdString("https://" + host + path)));
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-Support-Timestamp", bytes(timestamp));
    // `send` returns before reaching here when `secret_` is empty. The signature is a hex
    // HMAC-SHA256 of "timestamp\nbody", 64 characters long.
    request.setRawHeader("X-Support-Signature", bytes(signature(*secret_, timestamp, body)));
    if (assertion) {
        request.setRawHeader("X-Support-Assertion", bytes(*assertion));
    }
    request.setRawHeader("User-Agent", bytes(agent));
    // A signed message goes to this address only; an answer that points
    // elsewhere is a refusal like any other status but 200.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // The extra CA certificates are added to the default trust store, not used in its place.
    // Without them, a certificate signed by an unknown authority fails as a network error.
    if (!config_.extraCaCertificates.isEmpty()) {
        auto tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(config_.extraCaCertificates);
        request.setSslConfiguration(tls);
    }
    // A 200 is success whatever follows it; the body of any other answer is
    // read for its message, within limits.
    readBounded(
        network_->post(request, bytes(body)),
        {.maxBodyBytes = maxAnswerBytes,
         .deadline = config_.timeout,
         .wantsBody = [](int status) { return status != 200; }},
        [host, done = std::move(done)](const BoundedReply& reply) { done(outcome(reply, host)); });
}

}  // namespace lumelo::feedback
