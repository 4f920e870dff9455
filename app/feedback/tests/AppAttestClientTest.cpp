/*
 * Exercises `AppAttestClient` against `FakeAttestationService` and an in-memory settings store.
 * The tests cover when a key is generated and attested, how the pair is stored as base64 and
 * reused, and how incomplete or unreadable stored pairs are discarded. They also check that
 * assertion hashes cover "timestamp\nbody" and that a failed assertion forgets the key. The fake
 * answers synchronously, so each helper's callback has run before the helper returns.
 */
#include <gtest/gtest.h>

#include "FakeAttestationService.h"
#include "lumelo/feedback/AppAttestClient.h"
#include "lumelo/feedback/Digest.h"

namespace lumelo::feedback {
namespace {

using Pair = std::optional<KeyAndAttestation>;

class AttestClient : public ::testing::Test {
  protected:
    Pair keyAndAttestation() {
        // The sentinel value stays in place if the callback never runs, so a silent client shows
        // up as a mismatch instead of a false success.
        Pair result{KeyAndAttestation{"never", "answered"}};
        client.keyAndAttestation([&](Pair pair) { result = std::move(pair); });
        return result;
    }
    std::optional<std::string> assertion(const std::string& keyId) {
        std::optional<std::string> result = "never answered";
        // The expected client hash is sha256("1765670400\n" + body), with the body's escaped slash
        // kept byte for byte.
        client.assertion(keyId, "1765670400", R"({"a":"\/"})",
                         [&](std::optional<std::string> value) { result = std::move(value); });
        return result;
    }
    void storePair(const std::string& keyId, const std::string& attestationBase64) {
        settings.setValue(AppAttestClient::keyIdSetting, keyId);
        settings.setValue(AppAttestClient::attestationSetting, attestationBase64);
    }
    bool stores(const char* key) const { return settings.values().contains(key); }

    testing::FakeAttestationService service;
    MemorySettingsStore settings;
    AppAttestClient client{service, settings};
};

// A stored pair is ignored when the platform is unsupported. A fresh client on an empty store
// writes nothing.
TEST_F(AttestClient, UnsupportedReturnsNothingAndNeverTouchesTheSettings) {
    service.supported = false;
    storePair("old", "AAEC");
    EXPECT_EQ(keyAndAttestation(), std::nullopt);
    EXPECT_TRUE(service.calls.empty());

    MemorySettingsStore empty;
    AppAttestClient fresh(service, empty);
    fresh.keyAndAttestation([](Pair) {});
    EXPECT_TRUE(empty.values().empty());
}

// The attestation is hashed over sha256 of the key id. The stored value is the base64 of the
// fake's default attestation bytes.
TEST_F(AttestClient, ANewKeyIsAttestedOverItsIdentifierAndStoredAsBase64) {
    auto pair = keyAndAttestation();
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->keyId, "key-1");
    EXPECT_EQ(pair->attestationBase64, "AQIgYXR0ZXN0YXRpb24=");
    EXPECT_EQ(service.calls, (std::vector<std::string>{"generateKey", "attestKey key-1"}));
    EXPECT_EQ(service.clientHashes, std::vector<std::string>{digest::sha256("key-1")});
    EXPECT_EQ(settings.stringValue(AppAttestClient::keyIdSetting), "key-1");
    EXPECT_EQ(settings.stringValue(AppAttestClient::attestationSetting), "AQIgYXR0ZXN0YXRpb24=");
}

TEST_F(AttestClient, AStoredPairIsReusedWithoutAskingThePlatform) {
    storePair("kept", "AAEC");
    for (int i = 0; i < 2; ++i) {
        auto pair = keyAndAttestation();
        ASSERT_TRUE(pair);
        EXPECT_EQ(pair->keyId, "kept");
        EXPECT_EQ(pair->attestationBase64, "AAEC");
    }
    EXPECT_TRUE(service.calls.empty());
}

// A key id without an attestation, or an attestation that is not valid base64, both lead to a new
// key. The new pair overwrites the old settings.
TEST_F(AttestClient, AnIncompleteOrUnreadablePairCountsAsNothingStored) {
    settings.setValue(AppAttestClient::keyIdSetting, "orphan");
    EXPECT_EQ(keyAndAttestation()->keyId, "key-1");
    EXPECT_EQ(settings.stringValue(AppAttestClient::keyIdSetting), "key-1");

    service.nextKey = "key-2";
    storePair("broken", "not base64!");
    EXPECT_EQ(keyAndAttestation()->keyId, "key-2");
    EXPECT_EQ(settings.stringValue(AppAttestClient::attestationSetting), "AQIgYXR0ZXN0YXRpb24=");
}

// The call log shows the sequence. The first failure stops after `generateKey`. The second fails
// in `attestKey`. The third runs both and succeeds.
TEST_F(AttestClient, FailedKeyGenerationOrAttestationStoresNothing) {
    service.nextKey = std::nullopt;
    EXPECT_EQ(keyAndAttestation(), std::nullopt);
    EXPECT_TRUE(settings.values().empty());

    service.nextKey = "key-2";
    service.attestation = std::nullopt;
    EXPECT_EQ(keyAndAttestation(), std::nullopt);
    EXPECT_TRUE(settings.values().empty());

    // The next call starts over with a new key.
    service.nextKey = "key-3";
    service.attestation = "ok";
    EXPECT_EQ(keyAndAttestation()->keyId, "key-3");
    EXPECT_EQ(service.calls,
              (std::vector<std::string>{"generateKey", "generateKey", "attestKey key-2",
                                        "generateKey", "attestKey key-3"}));
}

TEST_F(AttestClient, AnAssertionCoversTheSignedBytes) {
    storePair("kept", "AAEC");
    // The expected value is the base64 of the fake's default assertion bytes, and the stored key
    // is left in place.
    EXPECT_EQ(assertion("kept"), "YXNzZXJ0/w==");
    EXPECT_EQ(service.clientHashes,
              std::vector<std::string>{digest::sha256("1765670400\n{\"a\":\"\\/\"}")});
    EXPECT_TRUE(stores(AppAttestClient::keyIdSetting));
}

// After the failed assertion, both settings are gone, so the next `keyAndAttestation` generates
// and attests "key-9".
TEST_F(AttestClient, AFailedAssertionForgetsTheKeySoTheNextCallMakesANewOne) {
    storePair("kept", "AAEC");
    service.assertionBytes = std::nullopt;
    EXPECT_EQ(assertion("kept"), std::nullopt);
    EXPECT_FALSE(stores(AppAttestClient::keyIdSetting));
    EXPECT_FALSE(stores(AppAttestClient::attestationSetting));

    service.nextKey = "key-9";
    EXPECT_EQ(keyAndAttestation()->keyId, "key-9");
    EXPECT_EQ(service.calls.back(), "attestKey key-9");
}

}  // namespace
}  // namespace lumelo::feedback
