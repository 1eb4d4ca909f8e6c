#include "app/model/AppLibrary.h"

#include "support/TempDir.h"

#include "LibraryAlone.h"
#include "support/TestApplication.h"
#include "QtPrinters.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::LibraryAlone;

// Stands in for the desktop's file manager on the test's bus and records what it was asked.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> calls;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        calls.append(uris);
    }
};

// A private session bus for this test process, in place of the desktop's.
class PrivateSessionBus : public ::testing::Test {
protected:
    void SetUp() override {
        test::testApplication();
        // Its own configuration, so no file manager installed on the machine can be started on it.
        const auto config = m_dir / "bus.conf";
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:tmpdir=" << m_dir.path().string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>";
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                        QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted()) << "dbus-daemon is needed";
        ASSERT_TRUE(test::waitUntil([&] {
            m_daemon.waitForReadyRead(50);
            m_output += m_daemon.readAllStandardOutput();
            return m_output.contains('\n');
        }));
        m_address = QString::fromUtf8(m_output.left(m_output.indexOf('\n')).trimmed());
        // Read when the process first uses its session bus, which is later in the test.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }

    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    test::TempDir m_dir{"vz-bus"};
    QProcess m_daemon;
    QByteArray m_output;
    QString m_address;
};

TEST_F(PrivateSessionBus, TheFileManagerIsAskedToShowTheLibraryFolder) {
    FileManagerStandIn standIn;
    QDBusConnection fileManager = QDBusConnection::connectToBus(m_address, QStringLiteral("file-manager"));
    ASSERT_TRUE(fileManager.isConnected());
    ASSERT_TRUE(fileManager.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(fileManager.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &standIn,
                                           QDBusConnection::ExportAllSlots));

    // The fallback opener of the library built alone records into `openedFolders`.
    LibraryAlone area;
    area.library->revealLocalStorage();
    ASSERT_TRUE(test::waitUntil([&] { return !standIn.calls.isEmpty(); }));
    const QString root = QString::fromStdString(area.root.string());
    EXPECT_EQ(standIn.calls, (QList<QStringList>{{QUrl::fromLocalFile(root).toString()}}));
    // The file manager's answer reaches the library's bus before the answer to a ping sent after
    // it, and what that answer queued for the library has run once the queue is drained.
    const QDBusMessage ping = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(fileManager.baseService(), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    ASSERT_EQ(ping.type(), QDBusMessage::ReplyMessage) << ping.errorMessage().toStdString();
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_TRUE(area.openedFolders.isEmpty());
}

TEST_F(PrivateSessionBus, WithoutAFileManagerTheFolderIsOpened) {
    LibraryAlone area;
    area.library->revealLocalStorage();
    ASSERT_TRUE(test::waitUntil([&] { return !area.openedFolders.isEmpty(); }));
    EXPECT_EQ(area.openedFolders,
              QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(area.root.string()))});
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz

#include "AppLibraryRevealTest.moc"
