#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lumelo/feedback/AttestationService.h"
#include "lumelo/feedback/FeedbackRequest.h"
#include "lumelo/storage/SettingsStore.h"

namespace lumelo::feedback {

// Proves to the feedback server that a message comes from this application on
// a real device: one device key, attested once and remembered in the settings
// (its identifier as text, the attestation as Base64 text), and an assertion
// by that key over each request. Nothing here fails the caller: every failure
// reads as "no attestation" / "no assertion". Main thread only; operations may
// overlap, each runs its own steps and the values stored last win.
class AppAttestClient {
  public:
    static constexpr const char* keyIdSetting = "supportAttestKeyID";
    static constexpr const char* attestationSetting = "supportAttestAttestation";

    AppAttestClient(AttestationService& service, SettingsStore& settings)
        : service_(service), settings_(settings) {}

    // The stored key and attestation, or a new key attested now and stored;
    // nothing when the service is not supported (the settings are then not
    // read) or generating or attesting the key fails (nothing is stored).
    void keyAndAttestation(std::function<void(std::optional<KeyAndAttestation>)> done);

    // An assertion by `keyId` over SHA-256 of signedMessage(timestamp, body),
    // in Base64. A failure forgets the stored key, so the next request makes
    // a new one.
    void assertion(const std::string& keyId, const std::string& timestamp, const std::string& body,
                   std::function<void(std::optional<std::string>)> done);

  private:
    std::optional<KeyAndAttestation> stored() const;
    void forget();

    AttestationService& service_;
    SettingsStore& settings_;
};

}  // namespace lumelo::feedback
