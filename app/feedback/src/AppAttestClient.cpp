/*
 * Keeps one attested device key in two settings and uses it to assert requests. keyAndAttestation
 * returns the stored pair if both settings hold one; otherwise it generates a key, attests it over
 * SHA-256 of the key identifier, stores both and passes them on. assertion signs SHA-256 of the
 * timestamp-and-body message, and on failure removes both settings, so the next keyAndAttestation
 * starts over with a new key. The service callbacks capture this, so the client has to outlive any
 * pending service operation.
 */
#include "lumelo/feedback/AppAttestClient.h"

#include "lumelo/feedback/Digest.h"

namespace lumelo::feedback {

std::optional<KeyAndAttestation> AppAttestClient::stored() const {
    auto keyId = settings_.stringValue(keyIdSetting);
    auto encoded = settings_.stringValue(attestationSetting);
    // Both settings must be present; a key without its attestation, or the reverse, counts as
    // nothing stored, and a new key is made.
    if (!keyId || !encoded) {
        return std::nullopt;
    }
    // The data value is kept as Base64 text; text that does not decode counts as absent.
    auto attestation = digest::fromBase64(*encoded);
    if (!attestation) {
        return std::nullopt;
    }
    // The decoded bytes are encoded again with digest::base64, so callers get the same padded form
    // a freshly attested key yields.
    return KeyAndAttestation{*keyId, digest::base64(*attestation)};
}

void AppAttestClient::forget() {
    // Both entries are removed together so stored() never finds half a pair left by this call.
    settings_.remove(keyIdSetting);
    settings_.remove(attestationSetting);
}

void AppAttestClient::keyAndAttestation(
    std::function<void(std::optional<KeyAndAttestation>)> done) {
    // Checked before stored(), so an unsupported system never reads the settings.
    if (!service_.isSupported()) {
        done(std::nullopt);
        return;
    }
    if (auto pair = stored()) {
        done(std::move(pair));
        return;
    }
    service_.generateKey([this, done = std::move(done)](std::optional<std::string> keyId) mutable {
        if (!keyId) {
            done(std::nullopt);
            return;
        }
        // The attestation's client data is the hash of the key identifier text itself.
        const auto hash = digest::sha256(*keyId);
        service_.attestKey(
            *keyId, hash,
            [this, keyId = *keyId, done = std::move(done)](std::optional<std::string> attestation) {
                if (!attestation) {
                    done(std::nullopt);
                    return;
                }
                // Written only after attestation succeeded; a failed generate or attest leaves the
                // settings untouched.
                settings_.setValue(keyIdSetting, keyId);
                settings_.setValue(attestationSetting, digest::base64(*attestation));
                done(KeyAndAttestation{keyId, digest::base64(*attestation)});
            });
    });
}

void AppAttestClient::assertion(const std::string& keyId, const std::string& timestamp,
                                const std::string& body,
                                std::function<void(std::optional<std::string>)> done) {
    // The hash covers the same timestamp, line feed and body bytes as the HMAC signature, so one
    // message backs both proofs.
    const auto hash = digest::sha256(signedMessage(timestamp, body));
    service_.generateAssertion(
        keyId, hash, [this, done = std::move(done)](std::optional<std::string> assertion) {
            if (!assertion) {
                forget();
                done(std::nullopt);
                return;
            }
            done(digest::base64(*assertion));
        });
}

}  // namespace lumelo::feedback
