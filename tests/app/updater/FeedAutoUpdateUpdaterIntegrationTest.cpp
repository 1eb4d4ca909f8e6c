// The feed updater against a loopback HTTPS server whose certificate comes from an authority made
// for the test run.
#include "app/updater/FeedAutoUpdateUpdater.h"
#include "app/updater/UpdateCheckTexts.h"
#include "app/updater/UpdateUserInterface.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <map>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;

// Runs the openssl command-line tool and reports success only if it finishes within 30 s, ends
// normally and exits with code 0; if the tool is missing or times out, the result is false, and
// the EXPECT_TRUE calls in make report it.
bool openssl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// An authority and a certificate for 127.0.0.1 that it signed.
struct Authority {
    // The certificate the updater under test is told to trust; the server certificate and key
    // below are what HttpsServer presents.
    QSslCertificate caCertificate;
    QSslCertificate serverCertificate;
    QSslKey serverKey;

    static Authority make(const fs::path& folder, const QString& name) {
        const auto at = [&](const char* file) { return QString::fromStdString((folder / file).string()); };
        fs::create_directories(folder);
        const QString extensions = at("ext.cnf");
        QFile ext(extensions);
        EXPECT_TRUE(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        ext.close();
        EXPECT_TRUE(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                             "/CN=" + name, "-keyout", at("ca.key"), "-out", at("ca.pem")}));
        EXPECT_TRUE(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                             at("server.key"), "-out", at("server.csr")}));
        EXPECT_TRUE(
            openssl({"x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"),
                     "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", at("server.pem")}));
        Authority authority;
        authority.caCertificate = QSslCertificate::fromPath(at("ca.pem")).value(0);
        authority.serverCertificate = QSslCertificate::fromPath(at("server.pem")).value(0);
        QFile key(at("server.key"));
        EXPECT_TRUE(key.open(QIODevice::ReadOnly));
        authority.serverKey = QSslKey(&key, QSsl::Rsa);
        return authority;
    }
};

// Serves fixed answers by path over TLS, one request per connection.
class HttpsServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    // Each accepted socket gets its own handlers, with the socket as context, so they are
    // disconnected when the socket is deleted after it disconnects.
    explicit HttpsServer(const Authority& authority) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(authority.serverCertificate);
        tls.setPrivateKey(authority.serverKey);
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Listens on loopback with no fixed port, so the system picks one; url reads back
        // whichever port was chosen.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    // Maps request paths to replies; a path not listed here gets a 404 with the body "not found".
    std::map<QByteArray, Answer> answers;

private:
    // Bytes are collected per socket until the blank line that ends the headers appears, because a
    // request can arrive over several reads. The path is the second space-separated word of the
    // request line, so "GET /feed.xml HTTP/1.1" gives "/feed.xml". The buffer is dropped before
    // replying, and "Connection: close" plus the disconnect keep it to one request per connection.
    void answer(QTcpSocket* socket) {
        m_buffers[socket] += socket->readAll();
        const QByteArray& request = m_buffers[socket];
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        const QByteArray path = request.split(' ').value(1);
        m_buffers.erase(socket);
        const auto found = answers.find(path);
        const Answer reply = found == answers.end() ? Answer{404, "not found"} : found->second;
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                      " X\r\nContent-Type: application/rss+xml\r\n" + "Content-Length: " +
                      QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    std::map<QTcpSocket*, QByteArray> m_buffers;
};

// Records what the updater shows; offers and pages are appended together, so the same index pairs
// a message with its page.
class RecordingUserInterface final : public UpdateUserInterface {
public:
    void showUpdateMessage(const QString& message) override { messages.push_back(message); }
    void offerDownloadPage(const QString& message, const QUrl& page) override {
        offers.push_back(message);
        pages.push_back(page);
    }
    std::vector<QString> messages;
    std::vector<QString> offers;
    std::vector<QUrl> pages;
};

// A one-item RSS feed, with the version in an up:version element and the download page in link.
QByteArray feed(const char* version, const char* link) {
    return QByteArray("<?xml version=\"1.0\"?><rss version=\"2.0\" "
                      "xmlns:up=\"https://updates.example.com/xml/release\"><channel><item>"
                      "<up:version>") +
           version + "</up:version><link>" + link + "</link></item></channel></rss>";
}

class FeedAutoUpdateUpdaterIntegrationTest : public ::testing::Test {
protected:
    // The application and both authorities are made once for the whole suite instead of once per
    // test; the stranger authority is never given to the updater as trusted.
    static void SetUpTestSuite() {
        test::testApplication();
        s_folder = new test::TempDir("vz-updater-tls");
        s_trusted =
            new Authority(Authority::make(*s_folder / "trusted", QStringLiteral("VZ Test Authority")));
        s_stranger =
            new Authority(Authority::make(*s_folder / "stranger", QStringLiteral("VZ Other Authority")));
    }
    // Deletes in reverse order of creation, so the temporary folder holding the key files goes
    // last.
    static void TearDownTestSuite() {
        delete s_stranger;
        delete s_trusted;
        delete s_folder;
    }

    // Runs one check of `path` on `server` as the user would and waits for its end.
    void check(HttpsServer& server, const QString& path, bool userInitiated = true,
               AppLanguage language = AppLanguage::english) {
        FeedAutoUpdateUpdater::Settings settings;
        settings.feedURL = server.url(path);
        settings.currentVersion = QStringLiteral("1.4.0");
        settings.language = language;
        // Only the trusted authority is added, which is what lets a server signed by the stranger
        // be refused.
        settings.extraTrustedCertificates = {s_trusted->caCertificate};
        settings.timeoutMs = 10000;
        // A fresh updater for each check, while ui belongs to the fixture, so messages and offers
        // pile up across the checks of one test.
        FeedAutoUpdateUpdater updater(settings, ui);
        ASSERT_TRUE(updater.startUpdater());
        ASSERT_TRUE(updater.canCheckForUpdates());
        // The spy is connected before the check starts so the finish signal cannot be missed; its
        // wait also runs the event loop, and the server needs that loop to answer, because server
        // and client share this thread.
        QSignalSpy finished(&updater, &FeedAutoUpdateUpdater::checkFinished);
        if (userInitiated) {
            updater.checkForUpdates();
        } else {
            updater.checkForUpdatesInBackground();
        }
        // Between the start of a check and its finish, no second check is allowed.
        EXPECT_FALSE(updater.canCheckForUpdates()) << "one check at a time";
        ASSERT_TRUE(finished.wait(15000));
        EXPECT_TRUE(updater.canCheckForUpdates());
    }

    RecordingUserInterface ui;
    static test::TempDir* s_folder;
    static Authority* s_trusted;
    static Authority* s_stranger;
};

test::TempDir* FeedAutoUpdateUpdaterIntegrationTest::s_folder = nullptr;
Authority* FeedAutoUpdateUpdaterIntegrationTest::s_trusted = nullptr;
Authority* FeedAutoUpdateUpdaterIntegrationTest::s_stranger = nullptr;

// 1.10.0 must count as newer than 1.4.0, because 10 is greater than 4 when the parts are compared
// as numbers; compared as text, it would come out older.
TEST_F(FeedAutoUpdateUpdaterIntegrationTest, ANewerVersionIsOfferedWithItsPage) {
    ASSERT_TRUE(QSslSocket::supportsSsl());
    HttpsServer server(*s_trusted);
    server.answers["/feed.xml"] = {200, feed("1.10.0", "https://downloads.example.com/1.10")};
    check(server, QStringLiteral("/feed.xml"), true, AppLanguage::spanish);
    ASSERT_EQ(ui.offers.size(), 1u);
    EXPECT_EQ(ui.offers[0], UpdateCheckTexts::updateAvailable("1.10.0", "1.4.0", AppLanguage::spanish));
    EXPECT_EQ(ui.pages[0], QUrl(QStringLiteral("https://downloads.example.com/1.10")));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(FeedAutoUpdateUpdaterIntegrationTest, SameOrOlderVersionsAreUpToDate) {
    HttpsServer server(*s_trusted);
    // "1.4" counts as equal to 1.4.0, so it is up to date, as is the older 1.3.9; each check the
    // user starts leaves one message.
    server.answers["/same.xml"] = {200, feed("1.4", "https://downloads.example.com/same")};
    server.answers["/older.xml"] = {200, feed("1.3.9", "https://downloads.example.com/older")};
    check(server, QStringLiteral("/same.xml"));
    check(server, QStringLiteral("/older.xml"));
    EXPECT_TRUE(ui.offers.empty());
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0], UpdateCheckTexts::upToDate("1.4.0", AppLanguage::english));

    // A background check says nothing when there is nothing new.
    check(server, QStringLiteral("/same.xml"), false);
    EXPECT_EQ(ui.messages.size(), 2u);
}

TEST_F(FeedAutoUpdateUpdaterIntegrationTest, FailuresAreToldAndOpenNothing) {
    HttpsServer server(*s_trusted);
    // The body is cut off in the middle of an element, so it cannot be read as a feed.
    server.answers["/broken.xml"] = {200, "<rss><channel><item><up:version>9"};
    server.answers["/http-link.xml"] = {200, feed("9.0", "http://downloads.example.com/9")};
    struct Row {
        const char* path;
        QString expected;
    };
    const Row rows[] = {
        {"/broken.xml", UpdateCheckTexts::feedUnreadable(AppLanguage::english)},
        {"/http-link.xml", UpdateCheckTexts::insecureDownloadPage(AppLanguage::english)},
        {"/missing.xml", UpdateCheckTexts::feedUnreachable(QString(), AppLanguage::english)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ui.messages.clear();
        check(server, QString::fromLatin1(row.path));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].startsWith(row.expected)) << ui.messages[0].toStdString();
    }
    EXPECT_TRUE(ui.offers.empty());
    EXPECT_TRUE(ui.pages.empty());
    // Messages were cleared at the start of each row, so messages[0] here comes from the last row,
    // /missing.xml.
    EXPECT_TRUE(ui.messages[0].contains(QLatin1String("404"))) << ui.messages[0].toStdString();
}

TEST_F(FeedAutoUpdateUpdaterIntegrationTest, ACertificateOfAnotherAuthorityIsRefused) {
    // This server's certificate is signed by the authority the updater was not given, so the
    // connection is refused and reported like an unreachable feed.
    HttpsServer server(*s_stranger);
    server.answers["/feed.xml"] = {200, feed("9.0", "https://downloads.example.com/9")};
    check(server, QStringLiteral("/feed.xml"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].startsWith(UpdateCheckTexts::feedUnreachable(QString(), AppLanguage::english)))
        << ui.messages[0].toStdString();
    EXPECT_TRUE(ui.offers.empty());
}

// No server is made; the plain http feed URL is turned down by startUpdater itself, and afterwards
// no check is possible.
TEST_F(FeedAutoUpdateUpdaterIntegrationTest, AnHttpFeedIsRefusedAtTheStart) {
    FeedAutoUpdateUpdater::Settings settings;
    settings.feedURL = QUrl(QStringLiteral("http://127.0.0.1:1/feed.xml"));
    FeedAutoUpdateUpdater updater(settings, ui);
    EXPECT_FALSE(updater.startUpdater());
    EXPECT_FALSE(updater.canCheckForUpdates());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
