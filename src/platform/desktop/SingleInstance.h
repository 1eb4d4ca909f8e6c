#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <memory>
#include <string_view>

class QLocalSocket;

namespace vz {

// One running instance per user. The first launch listens on a user-only local socket in
// $XDG_RUNTIME_DIR; a later launch (see SingleInstanceLaunch) hands it the desktop's activation
// token and ends, and the first brings its main window forward.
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
        // How long a later launch waits for the instance's answer before it makes its application
        // object.
        int replyTimeoutMs = 3000;
        // How long the holder of the lock may leave a later launch's request unanswered before the
        // launch tells its user: beyond what a slow start on a loaded machine takes. The program
        // takes VZ_NOT_ANSWERING_AFTER_MS (milliseconds) instead when it is set, for tests.
        int notAnsweringAfterMs = 12000;
    };

    enum class Role { primary, forwarded, unavailable };

    struct Claim {
        Role role = Role::unavailable;
        // Set for the primary: keep it for the life of the process.
        std::unique_ptr<SingleInstance> instance;
        // Why there is no single-instance guard (the application runs without one).
        QString error;
    };

    // What a later launch sends, "present <token>\n", and the answer it waits for.
    static constexpr std::string_view kRequestPrefix = "present ";
    static constexpr std::string_view kAnswer = "ok\n";

    // Serves later launches on `socketPath`, replacing a socket file left there, and holds the
    // taken lock `lockFd` for its life (closed here either way). Null with `error` when it cannot.
    static std::unique_ptr<SingleInstance> listen(int lockFd, const QString& socketPath, QString& error);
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
    explicit SingleInstance(int lockFd);
    void serve(QLocalSocket* socket);

    QLocalServer m_server;
    int m_lockFd = -1;
};

} // namespace vz
