#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>

namespace vz {

// One running instance per user. The first launch listens on a user-only local socket in
// $XDG_RUNTIME_DIR; a later launch hands it the desktop's activation token and ends, and the
// first brings its main window forward.
//
// A lock file held for the life of the first instance settles launches that start together and
// tells a socket left behind by a killed instance from a live one: the kernel drops the lock of a
// dead process, so whoever takes it may replace the socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Params {
        // Empty: $XDG_RUNTIME_DIR, else a private folder of ours under the temporary directory.
        QString directory;
        QString name = QStringLiteral("vuzadadoze");
        int replyTimeoutMs = 3000;
    };

    enum class Role { primary, forwarded, unavailable };

    struct Claim {
        Role role = Role::unavailable;
        // Set for the primary: keep it for the life of the process.
        std::unique_ptr<SingleInstance> instance;
        // Why there is no single-instance guard (the application runs without one).
        QString error;
    };

    // Becomes the primary, or forwards `activationToken` to the running primary.
    static Claim claim(const Params& params, const QString& activationToken);
    // Forwards `activationToken` to a running primary, if one answers; true when it did. Needs no
    // application object, so a later launch can end before Qt loads its platform plugin.
    static bool handOver(const Params& params, const QString& activationToken);
    // XDG_ACTIVATION_TOKEN, else DESKTOP_STARTUP_ID, of this process. Read it before the
    // QApplication is made: Qt's platform plugins take both out of the environment.
    static QString activationTokenFromEnvironment();

    ~SingleInstance() override;

    QString socketPath() const { return m_server.fullServerName(); }

signals:
    // A later launch asked for the main window; the token is the one it was started with (may be
    // empty).
    void presentRequested(const QString& activationToken);

private:
    SingleInstance(int lockFd);
    void serve(class QLocalSocket* socket);

    QLocalServer m_server;
    int m_lockFd = -1;
};

} // namespace vz
