// The release feed against a real HTTPS server on 127.0.0.1 whose
// certificate comes from a certificate authority made for the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "lumelo/platform/HttpsReleaseFeed.h"

namespace lumelo {
namespace {

// A certificate authority and a server certificate for 127.0.0.1 it signed,
// made with the openssl command.
class Certificates {
  public:
    explicit Certificates(const QString& dir) : dir_(dir) {
        ok_ = openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2",
                       "-subj", "/CN=Lumelo Test CA"}) &&
              openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", path("other.key"), "-out", path("other.pem"), "-days",
                       "2", "-subj", "/CN=Another CA"}) &&
              openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", path("server.key"), "-out", path("server.csr"), "-subj",
                       "/CN=127.0.0.1"}) &&
              writeFile("ext.cnf", "subjectAltName=IP:127.0.0.1\n") &&
              openssl({"x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey",
                       path("ca.key"), "-CAcreateserial", "-out", path("server.pem"), "-days", "2",
                       "-extfile", path("ext.cnf")});
    }

    bool ok() const { return ok_; }
    QString path(const QString& name) const { return dir_ + "/" + name; }
    // Reads every certificate in the PEM file; `fetch` passes the list on as the only authorities
    // the feed accepts.
    QList<QSslCertificate> authority(const QString& name) const {
        return QSslCertificate::fromPath(path(name));
    }

    // True only when the whole of `bytes` was written.
    bool writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

  private:
    // Waits up to 30 seconds; a timeout, a crash or a nonzero exit code all count as failure.
    bool openssl(const QStringList& arguments) {
        QProcess process;
        process.start("openssl", arguments);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    QString dir_;
    bool ok_ = false;
};

class HttpsFeed : public ::testing::Test {
  protected:
    // The server script gets the certificate, its key and the folder to serve. It prints its port
    // as its first line on stdout, which is read here.
    void SetUp() override {
        ASSERT_TRUE(certificates_.ok()) << "openssl could not make the certificates";
        ASSERT_TRUE(QDir().mkpath(root()));
        server_.start("python3", {FEED_SERVER, certificates_.path("server.pem"),
                                  certificates_.path("server.key"), root()});
        ASSERT_TRUE(server_.waitForStarted(10000));
        ASSERT_TRUE(testing::waitFor([this] { return server_.canReadLine(); }, 20000))
            << "the test server did not start";
        // `toInt` gives 0 for a line that is not a number, so the check below also catches a
        // garbled first line.
        port_ = server_.readLine().trimmed().toInt();
        ASSERT_GT(port_, 0);
    }

    // Kills the server without a graceful shutdown, then waits up to 5 seconds for it to end.
    void TearDown() override {
        server_.kill();
        server_.waitForFinished(5000);
    }

    QString root() const { return certificates_.path("www"); }
    QString address(const QString& file, const QString& host = "127.0.0.1") const {
        return QStringLiteral("https://%1:%2/%3").arg(host).arg(port_).arg(file);
    }
    // Files written into `root()` are what the server answers with; writing an existing name
    // replaces its content.
    void serve(const QString& file, const QByteArray& bytes) {
        QFile out(root() + "/" + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // Fetches `address` trusting `authority` and waits for the answer.
    ReleaseFeed::Result fetch(
        const QString& address, const QString& authority = "ca.pem",
        std::chrono::milliseconds deadline = HttpsReleaseFeed::defaultDeadline) {
        // The result comes back through a callback, so it is awaited for up to 40 seconds. When
        // none arrives, a `no answer` failure stands in, so the checks on the message fail instead
        // of throwing.
        HttpsReleaseFeed feed(address, certificates_.authority(authority), deadline);
        std::optional<ReleaseFeed::Result> result;
        feed.fetch([&](ReleaseFeed::Result answer) { result = std::move(answer); });
        EXPECT_TRUE(testing::waitFor([&] { return result.has_value(); }, 40000));
        return result.value_or(ReleaseFeed::Failure{"no answer"});
    }

    // When the result is not a failure, returns a text that contains none of the expected phrases,
    // so the caller's search fails and prints it.
    static std::string failure(const ReleaseFeed::Result& result) {
        auto* failed = std::get_if<ReleaseFeed::Failure>(&result);
        return failed ? failed->message : std::string("(no failure)");
    }

    QTemporaryDir dir_;
    // `dir_` is declared before `certificates_`, so the temporary folder already exists when the
    // certificates are made in it.
    Certificates certificates_{dir_.path()};
    QProcess server_;
    int port_ = 0;
};

TEST_F(HttpsFeed, ReadsTheFeedOverVerifiedTls) {
    const QByteArray json = R"({"version": "1.10", "releaseNotes": "https://a/n"})";
    serve("feed.json", json);
    auto result = fetch(address("feed.json"));
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << failure(result);
    EXPECT_EQ(std::get<std::string>(result), json.toStdString());

    // Malformed JSON arrives as it is: reading it is the updater's job.
    serve("broken.json", "{\"version\": ");
    // `std::get` throws if a failure came back, and gtest reports the throw as a failed test.
    EXPECT_EQ(std::get<std::string>(fetch(address("broken.json"))), "{\"version\": ");
}

TEST_F(HttpsFeed, RefusesWhatItShouldNotTrustOrRead) {
    serve("feed.json", "{}");
    // One byte over `maxBytes`, the smallest answer that must be refused.
    serve("big.json", QByteArray(ReleaseFeed::maxBytes + 1, ' '));
    struct Row {
        const char* label;
        QString address;
        QString authority;
        std::string says;
        std::chrono::milliseconds deadline = HttpsReleaseFeed::defaultDeadline;
    };
    // Each row is checked by searching its failure message for a short phrase. The plain HTTP
    // address is built by hand because `address()` always makes an https one.
    const Row rows[] = {
        {"a certificate from an authority it does not trust", address("feed.json"), "other.pem",
         "certificate"},
        {"a certificate for another name", address("feed.json", "localhost"), "ca.pem",
         "certificate"},
        {"a feed over the size cap", address("big.json"), "ca.pem", "larger than"},
        {"a missing feed", address("none.json"), "ca.pem", "HTTP 404"},
        {"plain HTTP", QStringLiteral("http://127.0.0.1:%1/feed.json").arg(port_), "ca.pem",
         "isn't an https address"},
        // The deadline is for the whole answer, however the bytes dribble in.
        {"a feed trickled past the deadline", address("trickle.json"), "ca.pem",
         "timed out: it didn't answer within 2 seconds", std::chrono::milliseconds(2000)},
        {"a feed without a length that never ends", address("flood.json"), "ca.pem", "larger than"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Every row uses the default deadline except the trickle row, which sets 2 seconds to
        // match its expected message.
        const auto said = failure(fetch(row.address, row.authority, row.deadline));
        EXPECT_NE(said.find(row.says), std::string::npos) << said;
    }
}

// Once the server is killed, nothing listens on `port_`, though the address still names it.
TEST_F(HttpsFeed, AServerThatIsGoneIsUnreachable) {
    server_.kill();
    server_.waitForFinished(5000);
    EXPECT_NE(failure(fetch(address("feed.json"))).find("couldn't reach"), std::string::npos);
}

}  // namespace
}  // namespace lumelo
