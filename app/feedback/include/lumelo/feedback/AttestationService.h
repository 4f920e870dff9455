#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lumelo::feedback {

// The platform's device attestation: a key kept by the platform, an
// attestation of that key, and assertions signed with it. Every operation
// finishes by calling `done` exactly once, at once or later on the main
// thread; an empty result means the operation failed.
class AttestationService {
  public:
    using KeyDone = std::function<void(std::optional<std::string> keyId)>;
    using DataDone = std::function<void(std::optional<std::string> bytes)>;

    virtual ~AttestationService() = default;

    virtual bool isSupported() const = 0;
    virtual void generateKey(KeyDone done) = 0;
    // `clientDataHash` is a SHA-256 digest (32 bytes).
    virtual void attestKey(const std::string& keyId, const std::string& clientDataHash,
                           DataDone done) = 0;
    virtual void generateAssertion(const std::string& keyId, const std::string& clientDataHash,
                                   DataDone done) = 0;
};

// A system without device attestation (Linux): not supported, every
// operation fails at once.
class NoAttestationService final : public AttestationService {
  public:
    bool isSupported() const override { return false; }
    void generateKey(KeyDone done) override { done(std::nullopt); }
    void attestKey(const std::string&, const std::string&, DataDone done) override {
        done(std::nullopt);
    }
    void generateAssertion(const std::string&, const std::string&, DataDone done) override {
        done(std::nullopt);
    }
};

}  // namespace lumelo::feedback
