/*
 * Tests the pure helpers behind a feedback request without any network. These cover body building
 * and its canonical serialization, the HMAC signature over "timestamp\nbody", the user agent and
 * OS version parsing, secret and category handling, and how a status and answer become a
 * user-facing error.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lumelo/feedback/FeedbackError.h"
#include "lumelo/feedback/FeedbackRequest.h"

namespace lumelo::feedback {
namespace {

const AppIdentity identity{"Lumelo", "1.2 (7)", "6.1.0"};

// Keys come out sorted, and makeBody adds "platform":"Linux". The email loses its surrounding
// spaces and tabs. The slash is written as "\/", and quotes, newline and tab get short escapes.
TEST(FeedbackBody, SortedCompactBytesWithEscapedSlashes) {
    const auto body =
        serializeBody(makeBody(identity, Category::bug, "Crashes on \"Quit\" / twice\n\tsee log",
                               " \tada@example.com\t ", std::nullopt));
    EXPECT_EQ(body, R"json({"app":"Lumelo","category":"bug","email":"ada@example.com",)json"
                    R"json("message":"Crashes on \"Quit\" \/ twice\n\tsee log","os":"6.1.0",)json"
                    R"json("platform":"Linux","version":"1.2 (7)"})json");
}

// An email that is empty or only blanks adds no key. An attestation pair adds both `attest_*`
// keys. Its slash is escaped, while "+" and "=" stay as they are.
TEST(FeedbackBody, BlankAddressAddsNoEmailKeyAndAttestationAddsBothKeys) {
    for (const char* email : {"", "   ", "\t \t"}) {
        SCOPED_TRACE(email);
        EXPECT_FALSE(
            makeBody(identity, Category::feedback, "hi", email, std::nullopt).contains("email"));
    }
    // Only spaces and tabs are trimmed from the address; a line break stays.
    EXPECT_EQ(makeBody(identity, Category::feedback, "hi", " a@b.c\n", std::nullopt).at("email"),
              "a@b.c\n");

    const auto body = serializeBody(
        makeBody(identity, Category::feature, "x", "", KeyAndAttestation{"key/1", "QUJD+w=="}));
    EXPECT_EQ(body,
              R"json({"app":"Lumelo","attest_attestation":"QUJD+w==","attest_key_id":"key\/1",)json"
              R"json("category":"feature","message":"x","os":"6.1.0","platform":"Linux",)json"
              R"json("version":"1.2 (7)"})json");
}

TEST(FeedbackBody, ControlCharactersAreEscapedAndUnicodeIsKept) {
    EXPECT_EQ(serializeBody({{"m", "a\x01\x1f\b\f\r\\ é ✓"}}),
              "{\"m\":\"a\\u0001\\u001f\\b\\f\\r\\\\ é ✓\"}");
}

TEST(FeedbackSignature, MatchesAnIndependentHmac) {
    const std::string body =
        R"json({"app":"Lumelo","category":"bug","email":"ada@example.com",)json"
        R"json("message":"Crashes on \"Quit\" \/ twice\n\tsee log","os":"6.1.0",)json"
        R"json("platform":"Linux","version":"1.2 (7)"})json";
    // python3: hmac.new(b"s3cret-for-tests", b"1765670400\n" + body, hashlib.sha256).hexdigest()
    EXPECT_EQ(signature("s3cret-for-tests", "1765670400", body),
              "0ebf042e5d76d8aff16b94a2fa08054b75944d62cd65b176d4a5d4559af61f16");
    // ... and with one more byte at the end of the body: no trailing line feed
    // or other padding slips into the signed bytes.
    EXPECT_EQ(signature("s3cret-for-tests", "1765670400", body + " "),
              "dc576fa9690d43f2ae002356c4cfc81dd6d64e54275cc7d853ec766995321e9b");
    // The signed bytes are the timestamp, one line feed, then the body. The timestamp is plain
    // decimal seconds.
    EXPECT_EQ(signedMessage("17", "{}"), "17\n{}");
    EXPECT_EQ(timestampText(1765670400), "1765670400");
}

TEST(FeedbackIdentity, UserAgentAndSystemVersion) {
    // Spaces are removed from the app name only; the version keeps its space and parentheses.
    EXPECT_EQ(userAgent({"Glow Lamp Pro", "1.2 (7)", "6.1.0"}),
              "GlowLampPro/1.2 (7) (Linux 6.1.0)");
    // Up to three leading numeric parts are kept and missing ones become 0, so "5.15" gives
    // "5.15.0". A part too large to parse ends the parse, so the last row keeps only "6".
    const std::pair<const char*, const char*> releases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"5.15", "5.15.0"},
        {"6.8.0-rc1", "6.8.0"},
        {"4.19.12.3", "4.19.12"},
        {"6", "6.0.0"},
        {"", "0.0.0"},
        {"linux", "0.0.0"},
        {"6.99999999999999999999.1", "6.0.0"},
    };
    for (const auto& [release, expected] : releases) {
        SCOPED_TRACE(release);
        EXPECT_EQ(osVersionFromRelease(release), expected);
    }
}

// The literal placeholder text counts as no secret, just as an empty string does.
TEST(FeedbackSecret, EmptyOrPlaceholderIsNoSecret) {
    EXPECT_FALSE(usableSecret(""));
    EXPECT_FALSE(usableSecret("$(SUPPORT_SECRET)"));
    EXPECT_EQ(usableSecret("k"), "k");
}

// The order is feedback, bug, feature, and feature is titled "Idea". `categoryFromString` is
// case-sensitive, so "Bug" is rejected.
TEST(FeedbackCategory, RawValuesTitlesAndOrder) {
    std::string listed;
    for (auto category : allCategories) {
        listed += std::string(toString(category)) + "=" + std::string(title(category)) + " ";
        EXPECT_EQ(categoryFromString(toString(category)), category);
    }
    EXPECT_EQ(listed, "feedback=Feedback bug=Bug feature=Idea ");
    EXPECT_FALSE(categoryFromString("Bug"));
}

// For 401 and 429, a fixed text replaces any server message. Other statuses show the server's
// message when it is non-empty, and otherwise the status with a generic text.
TEST(FeedbackErrors, DescriptionsWordForWord) {
    struct Row {
        FeedbackError error;
        const char* description;
    };
    const Row rows[] = {
        {FeedbackError::server(401, "nope"),
         "This build can't send feedback — please use the website."},
        {FeedbackError::server(401, ""),
         "This build can't send feedback — please use the website."},
        {FeedbackError::server(429, "Slow down"),
         "Too many messages in a row — try again in a few minutes."},
        {FeedbackError::server(429, ""),
         "Too many messages in a row — try again in a few minutes."},
        {FeedbackError::server(500, "Mailbox full."), "Mailbox full."},
        {FeedbackError::server(500, ""), "The server didn't accept it (500)."},
        {FeedbackError::server(201, ""), "The server didn't accept it (201)."},
        {FeedbackError::server(204, ""), "The server didn't accept it (204)."},
        {FeedbackError::network("quarnfield.com", "Connection refused"),
         "Couldn't reach quarnfield.com: Connection refused"},
        {FeedbackError::notConfigured(), "Feedback isn't available in this build."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.description);
        EXPECT_EQ(row.error.description(), row.description);
    }
}

// The limit counts characters, not bytes, so a 2-byte "é" or a 4-byte emoji counts as one. A cut
// message ends with "…", and one exactly at the limit is not cut.
TEST(FeedbackErrors, ALongServerMessageIsCutAtACharacterAndSaysSo) {
    struct Row {
        std::string unit;  // one character
        std::size_t repeats;
        bool cut;
    };
    const Row rows[] = {{"a", maxServerMessageChars, false},
                        {"a", maxServerMessageChars + 1, true},
                        {"\xc3\xa9", 5000, true},
                        {"\xf0\x9f\x8e\xb5", maxServerMessageChars + 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.unit + " x " + std::to_string(row.repeats));
        std::string text;
        for (std::size_t i = 0; i < row.repeats; ++i) {
            text += row.unit;
        }
        std::string shown;
        for (std::size_t i = 0; i < std::min(row.repeats, maxServerMessageChars); ++i) {
            shown += row.unit;
        }
        EXPECT_EQ(serverMessage(R"({"message":")" + text + R"("})"), row.cut ? shown + "…" : shown);
    }
}

// Only a JSON object whose "message" is a string yields a message. Runs of whitespace collapse to
// one space and the ends are trimmed, while HTML is kept as literal text.
TEST(FeedbackErrors, OnlyTwoHundredSucceedsAndOnlyATextMessageCounts) {
    struct Row {
        int status;
        const char* answer;
        std::optional<FeedbackError> expected;
    };
    const Row rows[] = {
        {200, "", std::nullopt},
        {200, "<html>oops</html>", std::nullopt},
        {201, R"json({"message":"Created"})json", FeedbackError::server(201, "Created")},
        {204, "", FeedbackError::server(204, "")},
        {500, R"json({"message":"Mailbox full."})json",
         FeedbackError::server(500, "Mailbox full.")},
        {500, "<html><body>Internal Server Error</body></html>", FeedbackError::server(500, "")},
        {500, R"json({"message":42})json", FeedbackError::server(500, "")},
        {500, R"json({"error":"x"})json", FeedbackError::server(500, "")},
        {500, R"json(["message"])json", FeedbackError::server(500, "")},
        {500, R"json({"message":"cut)json", FeedbackError::server(500, "")},
        // Shown as one line, and never at any length.
        {500, R"json({"message":"  Line one.\n\n\tLine two.\r\n"})json",
         FeedbackError::server(500, "Line one. Line two.")},
        {500, R"json({"message":"<b>Down</b> for <a href='x'>maintenance</a>"})json",
         FeedbackError::server(500, "<b>Down</b> for <a href='x'>maintenance</a>")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.answer);
        EXPECT_EQ(errorForAnswer(row.status, row.answer), row.expected);
    }
}

}  // namespace
}  // namespace lumelo::feedback
