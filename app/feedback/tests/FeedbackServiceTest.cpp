// FeedbackService against a real HTTPS server on 127.0.0.1 (support_server.py)
// whose certificate comes from a certificate authority made for this test.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "FakeAttestationService.h"
#include "TestSupport.h"
#include "lumelo/feedback/Digest.h"
#include "lumelo/feedback/FeedbackService.h"

namespace lumelo::feedback {
namespace {

// The secret holds non-ASCII UTF-8 and a slash, so signing is checked beyond plain ASCII. The
// server process receives the same bytes and checks each signature.
const char* const secret = "test-secret-\xc3\xa9/42";

// One request as the server saw it.
struct Seen {
    // This is one JSON line printed by the server. "headers" is an array of [name, value] pairs in
    // the order received, and "body" is the raw body text.
    QJsonObject record;
    // Names are lowercased so that `contains` checks ignore case.
    QStringList headerNames() const {
        QStringList names;
        for (const auto& pair : record["headers"].toArray()) {
            names << pair.toArray().at(0).toString().toLower();
        }
        return names;
    }
    // Returns the value of the first matching header, or an empty string when there is none.
    QString header(const QString& name) const {
        for (const auto& pair : record["headers"].toArray()) {
            if (pair.toArray().at(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
                return pair.toArray().at(1).toString();
            }
        }
        return {};
    }
    QJsonObject body() const {
        // A body that is not a JSON object gives an empty object.
        return QJsonDocument::fromJson(record["body"].toString().toUtf8()).object();
    }
};

class SupportServer {
  public:
    SupportServer() {
        // The server's stderr goes straight to the test output. Its stdout stays free for the line
        // protocol.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("python3", {SUPPORT_SERVER, folder_.path(), secret});
        while (process_.waitForReadyRead(30000) || process_.canReadLine()) {
            while (process_.canReadLine()) {
                const auto line = QString::fromUtf8(process_.readLine()).trimmed();
                if (line.startsWith("CA ")) {
                    QFile file(line.mid(3));
                    if (file.open(QIODevice::ReadOnly)) {
                        ca_ = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
                    }
                } else if (line.startsWith("PORT ")) {
                    port_ = line.mid(5).toInt();
                    return;
                }
            }
        }
    }
    // Killing and waiting keeps the server from outliving the fixture. `folder_` is declared
    // first, so it is removed only after the process is gone.
    ~SupportServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool isRunning() const { return port_ > 0 && !ca_.isEmpty(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    const QList<QSslCertificate>& ca() const { return ca_; }

    // The answer to the next request: "STATUS BODY" or "hang".
    void answerNext(const QString& answer) { process_.write((answer + "\n").toUtf8()); }

    // Requests seen so far.
    std::vector<Seen> seen() {
        // Reads only lines that are already buffered and never waits. `seen_` keeps growing across
        // calls, so an index such as `at(1)` stays valid.
        while (process_.canReadLine()) {
            seen_.push_back({QJsonDocument::fromJson(process_.readLine()).object()});
        }
        return seen_;
    }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    QList<QSslCertificate> ca_;
    int port_ = 0;
    std::vector<Seen> seen_;
};

class FeedbackServiceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()) << "support_server.py did not start"; }

    // Fixing the identity and `now` makes the body, the timestamp header and the signature
    // predictable. The server's own CA is trusted on top of the defaults.
    FeedbackService::Config config() const {
        return {.secret = secret,
                .host = server.host(),
                .identity =
                    [] {
                        return AppIdentity{"Lumelo Dev", "1.2 (7)", "6.1.0"};
                    },
                .now = [] { return std::int64_t(1765670400); },
                .extraCaCertificates = server.ca()};
    }

    // Sends through `service` and runs the event loop until it is done.
    std::optional<FeedbackError> send(FeedbackService& service, const std::string& email = "") {
        // The outer optional tells "callback never ran" apart from "ran with success". A timeout
        // returns `notConfigured` so that the comparison fails.
        std::optional<std::optional<FeedbackError>> result;
        service.send(Category::bug, "It flickers at 3/4 brightness.", email,
                     [&](std::optional<FeedbackError> error) { result = std::move(error); });
        EXPECT_TRUE(testing::waitFor([&] { return result.has_value(); }, 30000));
        return result.value_or(FeedbackError::notConfigured());
    }

    SupportServer server;
    NoAttestationService noAttestation;
    MemorySettingsStore settings;
    AppAttestClient attest{noAttestation, settings};
};

// One service is reused, and each answer is queued just before its send. "302" is an error because
// redirects are not followed.
TEST_F(FeedbackServiceTest, ASignedPostThatOnlyTwoHundredAnswersSuccessfully) {
    FeedbackService service(config(), attest);
    struct Row {
        QString answer;
        std::optional<std::string> error;  // the description, nothing for success
    };
    const Row rows[] = {
        {"200 ", std::nullopt},
        {R"json(200 {"message":"ignored"})json", std::nullopt},
        {R"json(401 {"message":"Bad signature"})json",
         "This build can't send feedback — please use the website."},
        {R"json(429 {"message":"Slow down"})json",
         "Too many messages in a row — try again in a few minutes."},
        {R"json(500 {"message":"Mailbox full."})json", "Mailbox full."},
        {"500 <html><body>Internal Server Error</body></html>",
         "The server didn't accept it (500)."},
        {R"json(201 {"id":1})json", "The server didn't accept it (201)."},
        {"204 ", "The server didn't accept it (204)."},
        {"302 ", "The server didn't accept it (302)."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        server.answerNext(row.answer);
        // The padded email checks that trimming happens before signing: the first recorded body
        // shows it trimmed.
        auto error = send(service, " ada@example.com ");
        EXPECT_EQ(error ? std::optional(error->description()) : std::nullopt, row.error);
    }

    const auto requests = server.seen();
    ASSERT_EQ(requests.size(), std::size(rows));
    for (const auto& request : requests) {
        EXPECT_TRUE(request.record["signature_ok"].toBool());
        EXPECT_EQ(request.record["method"].toString(), "POST");
        EXPECT_EQ(request.record["path"].toString(), "/api/support");
    }
    const auto& first = requests.front();
    EXPECT_EQ(
        first.record["body"].toString(),
        R"json({"app":"Lumelo Dev","category":"bug","email":"ada@example.com",)json"
        R"json("message":"It flickers at 3\/4 brightness.","os":"6.1.0","platform":"Linux",)json"
        R"json("version":"1.2 (7)"})json");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("X-Support-Timestamp"), "1765670400");
    // 64 characters is the hex length of an HMAC-SHA256.
    EXPECT_EQ(first.header("X-Support-Signature").size(), 64);
    EXPECT_EQ(first.header("User-Agent"), "LumeloDev/1.2 (7) (Linux 6.1.0)");
    EXPECT_FALSE(first.headerNames().contains("x-support-assertion"));
    // Our headers go out in their order, whatever the transport adds around them.
    QStringList ours;
    for (const auto& name : first.headerNames()) {
        if (QStringList{"content-type", "accept", "x-support-timestamp", "x-support-signature",
                        "user-agent"}
                .contains(name)) {
            ours << name;
        }
    }
    EXPECT_EQ(ours, (QStringList{"content-type", "accept", "x-support-timestamp",
                                 "x-support-signature", "user-agent"}));
}

// Both the empty and the placeholder secret fail synchronously and never touch the attestation
// platform. The final send proves that nothing reached the server before it.
TEST_F(FeedbackServiceTest, WithoutASecretNothingIsSentOrAttested) {
    testing::FakeAttestationService platform;
    AppAttestClient attested(platform, settings);
    for (const char* none : {"", "$(SUPPORT_SECRET)"}) {
        auto unsigned_ = config();
        unsigned_.secret = none;
        FeedbackService service(unsigned_, attested);
        EXPECT_FALSE(service.isConfigured());
        std::optional<FeedbackError> error;
        service.send(Category::feedback, "hello", "", [&](auto e) { error = e; });
        ASSERT_TRUE(error);  // at once
        EXPECT_EQ(error->description(), "Feedback isn't available in this build.");
    }
    EXPECT_TRUE(platform.calls.empty());
    // The next request the server sees is the first one anybody sent.
    server.answerNext("200 ");
    FeedbackService configured(config(), attest);
    EXPECT_EQ(send(configured), std::nullopt);
    EXPECT_EQ(server.seen().size(), 1u);
}

// With the fake platform, the body carries the key id and attestation and, because the email is
// empty, no email key. The assertion header covers exactly the signed bytes.
TEST_F(FeedbackServiceTest, AnAttestedDeviceAddsItsKeyAttestationAndAssertion) {
    testing::FakeAttestationService platform;
    AppAttestClient attested(platform, settings);
    FeedbackService service(config(), attested);
    server.answerNext("200 ");
    EXPECT_EQ(send(service), std::nullopt);
    const auto request = server.seen().at(0);
    EXPECT_TRUE(request.record["signature_ok"].toBool());
    EXPECT_EQ(request.body()["attest_key_id"].toString(), "key-1");
    EXPECT_EQ(request.body()["attest_attestation"].toString(), "AQIgYXR0ZXN0YXRpb24=");
    EXPECT_FALSE(request.body().contains("email"));
    EXPECT_EQ(request.header("X-Support-Assertion"), "YXNzZXJ0/w==");
    // The assertion covers exactly the signed bytes.
    const auto sent = "1765670400\n" + request.record["body"].toString().toStdString();
    EXPECT_EQ(platform.clientHashes.back(), digest::sha256(sent));

    // A failed assertion still sends, with the attestation but no assertion header.
    platform.assertionBytes = std::nullopt;
    server.answerNext("200 ");
    EXPECT_EQ(send(service), std::nullopt);
    // The second request reuses "key-1" from the settings written by the first.
    const auto second = server.seen().at(1);
    EXPECT_EQ(second.body()["attest_key_id"].toString(), "key-1");
    EXPECT_FALSE(second.headerNames().contains("x-support-assertion"));
    EXPECT_TRUE(second.record["signature_ok"].toBool());
}

// "hang" makes the server never answer, so the 300 ms deadline ends the request with the timeout
// description.
TEST_F(FeedbackServiceTest, AServerThatNeverAnswersEndsInANetworkErrorAfterTheTimeOut) {
    auto hurried = config();
    hurried.timeout = std::chrono::milliseconds(300);
    FeedbackService service(hurried, attest);
    server.answerNext("hang");
    auto error = send(service);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Couldn't reach " + server.host() + ": The request timed out.");
}

// A trickled 500 answer misses the 1500 ms deadline because its body is read. A trickled 200
// succeeds because its body is never read. Oversized 500 answers end up as status-only errors,
// while the oversized 200 succeeds.
TEST_F(FeedbackServiceTest, AHostileAnswerIsBoundedInTimeAndSize) {
    auto hurried = config();
    hurried.timeout = std::chrono::milliseconds(1500);
    FeedbackService service(hurried, attest);
    const std::string timedOut = "Couldn't reach " + server.host() + ": The request timed out.";
    struct Row {
        QString answer;
        std::string error;
    };
    const Row rows[] = {
        // Every byte comes in time for a stall limit, never for the deadline.
        {R"json(trickle 500 {"message":"Mailbox full, try later."})json", timedOut},
        {R"json(trickle 200 {"message":"Thanks, but slowly."})json", ""},
        // A message too large to be one is not read, announced or not.
        {"huge 500 1073741824", "The server didn't accept it (500)."},
        {"flood 500 52428800", "The server didn't accept it (500)."},
        {"flood 200 52428800", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer.toStdString());
        server.answerNext(row.answer);
        const auto error = send(service);
        EXPECT_EQ(error ? error->description() : std::string(), row.error);
    }
}

// Without the test CA, the TLS handshake fails. The result is a network error, and the server
// records no request at all.
TEST_F(FeedbackServiceTest, ACertificateNoTrustedAuthoritySignedIsRefused) {
    auto untrusting = config();
    untrusting.extraCaCertificates.clear();
    FeedbackService service(untrusting, attest);
    auto error = send(service);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, FeedbackError::Kind::network);
    EXPECT_TRUE(error->description().starts_with("Couldn't reach " + server.host() + ": "))
        << error->description();
    EXPECT_TRUE(server.seen().empty());
}

}  // namespace
}  // namespace lumelo::feedback
