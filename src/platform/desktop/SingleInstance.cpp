#include "platform/desktop/SingleInstance.h"

#include <QFile>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr qsizetype kMaximumTokenLength = 1024;
constexpr qsizetype kMaximumRequestLength = kMaximumTokenLength + 64;

// Tokens are opaque but printable; anything else is dropped rather than passed on.
QString cleanToken(const QByteArray& raw) {
    const QByteArray token = raw.trimmed();
    if (token.size() > kMaximumTokenLength) {
        return {};
    }
    for (char c : token) {
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) {
            return {};
        }
    }
    return QString::fromLatin1(token);
}

bool sameUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

// The asking launch has closed its end: its user quit it while this instance was not answering,
// and a window brought forward now would answer nobody.
bool askerGone(qintptr descriptor) {
    char next = 0;
    return ::recv(static_cast<int>(descriptor), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

} // namespace

QString SingleInstance::activationTokenFromEnvironment() {
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty()) {
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    }
    return token;
}

std::unique_ptr<SingleInstance> SingleInstance::listen(int lockFd, const QString& socketPath,
                                                       QString& error) {
    std::unique_ptr<SingleInstance> instance(new SingleInstance(lockFd));
    // The lock is ours, so a socket file there was left by an instance that is gone.
    QLocalServer::removeServer(socketPath);
    if (!instance->m_server.listen(socketPath)) {
        error = QStringLiteral("The socket %1 could not be opened: %2")
                    .arg(socketPath, instance->m_server.errorString());
        return nullptr;
    }
    ::chmod(QFile::encodeName(socketPath).constData(), 0600);
    return instance;
}

SingleInstance::SingleInstance(int lockFd) : m_lockFd(lockFd) {
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            serve(socket);
        }
    });
}

SingleInstance::~SingleInstance() {
    m_server.close();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

void SingleInstance::serve(QLocalSocket* socket) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!sameUser(socket->socketDescriptor())) {
        socket->abort();
        return;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaximumRequestLength) {
                socket->abort();
            }
            return;
        }
        const QByteArray line = socket->readLine(kMaximumRequestLength);
        const QByteArray prefix(kRequestPrefix.data(), static_cast<qsizetype>(kRequestPrefix.size()));
        if (!line.startsWith(prefix) || askerGone(socket->socketDescriptor())) {
            socket->abort();
            return;
        }
        socket->write(kAnswer.data(), static_cast<qint64>(kAnswer.size()));
        socket->flush();
        socket->disconnectFromServer();
        emit presentRequested(cleanToken(line.mid(prefix.size())));
    });
}

} // namespace vz
