#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lumelo/feedback/AttestationService.h"

namespace lumelo::testing {

// An attestation service that answers at once with preset results and
// records what it was asked.
class FakeAttestationService final : public feedback::AttestationService {
  public:
    bool supported = true;
    std::optional<std::string> nextKey = "key-1";
    std::optional<std::string> attestation = "\x01\x02 attestation";
    std::optional<std::string> assertionBytes = "assert\xff";

    std::vector<std::string> calls;         // "generateKey", "attestKey KEY", ...
    std::vector<std::string> clientHashes;  // the hash of each attest and assertion call

    bool isSupported() const override { return supported; }
    void generateKey(KeyDone done) override {
        calls.push_back("generateKey");
        done(nextKey);
    }
    void attestKey(const std::string& keyId, const std::string& hash, DataDone done) override {
        calls.push_back("attestKey " + keyId);
        clientHashes.push_back(hash);
        done(attestation);
    }
    void generateAssertion(const std::string& keyId, const std::string& hash,
                           DataDone done) override {
        calls.push_back("generateAssertion " + keyId);
        clientHashes.push_back(hash);
        done(assertionBytes);
    }
};

}  // namespace lumelo::testing
