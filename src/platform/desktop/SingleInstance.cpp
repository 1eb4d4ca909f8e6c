#include "platform/desktop/SingleInstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr qsizetype kMaximumTokenLength = 1024;
const QByteArray kRequestPrefix = QByteArrayLiteral("present ");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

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

QString privateDirectory(QString& error) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) {
        return runtime;
    }
    const QString folder = QDir::tempPath() + QStringLiteral("/vuzadadoze-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("The folder %1 could not be made.").arg(folder);
        return {};
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 077) != 0) {
        error = QStringLiteral("The folder %1 is not private to this user.").arg(folder);
        return {};
    }
    return folder;
}

// Plain POSIX, so that it also runs before the QApplication exists.
bool forward(const QString& socketPath, const QString& token, int replyTimeoutMs) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    // Bounds a connect that waits on a full backlog, and each write.
    const timeval sendLimit{0, 500 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return false;
    }

    const QByteArray request = kRequestPrefix + token.toLatin1() + '\n';
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent,
                                 static_cast<std::size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += n;
    }

    QElapsedTimer timer;
    timer.start();
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kAnswer.size()) {
        const qint64 left = replyTimeoutMs - timer.elapsed();
        if (left <= 0) {
            return false;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return false;
        }
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        answer.append(buffer, n);
    }
    return answer == kAnswer;
}

QString socketPathIn(const QString& directory, const QString& name) {
    return directory + QLatin1Char('/') + name + QStringLiteral(".socket");
}

bool sameUser(qintptr descriptor) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    return ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == ::getuid();
}

} // namespace

QString SingleInstance::activationTokenFromEnvironment() {
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty()) {
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    }
    return token;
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
            if (socket->bytesAvailable() > kMaximumTokenLength + 64) {
                socket->abort();
            }
            return;
        }
        const QByteArray line = socket->readLine(kMaximumTokenLength + 64);
        if (!line.startsWith(kRequestPrefix)) {
            socket->abort();
            return;
        }
        socket->write(kAnswer);
        socket->flush();
        socket->disconnectFromServer();
        emit presentRequested(cleanToken(line.mid(kRequestPrefix.size())));
    });
}

bool SingleInstance::handOver(const Params& params, const QString& activationToken) {
    QString directory = params.directory;
    if (directory.isEmpty()) {
        QString error;
        directory = privateDirectory(error);
        if (directory.isEmpty()) {
            return false;
        }
    }
    return forward(socketPathIn(directory, params.name), activationToken, params.replyTimeoutMs);
}

SingleInstance::Claim SingleInstance::claim(const Params& params, const QString& activationToken) {
    Claim result;
    QString directory = params.directory;
    if (directory.isEmpty()) {
        directory = privateDirectory(result.error);
        if (directory.isEmpty()) {
            return result;
        }
    }
    const QString socketPath = socketPathIn(directory, params.name);
    const QByteArray lockPath =
        QFile::encodeName(directory + QLatin1Char('/') + params.name + QStringLiteral(".lock"));

    while (true) {
        if (forward(socketPath, activationToken, params.replyTimeoutMs)) {
            result.role = Role::forwarded;
            return result;
        }
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            result.error =
                QStringLiteral("The lock file %1 could not be opened.").arg(QFile::decodeName(lockPath));
            return result;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::unique_ptr<SingleInstance> instance(new SingleInstance(fd));
            // We hold the lock, so a socket file there was left by an instance that is gone.
            QLocalServer::removeServer(socketPath);
            if (!instance->m_server.listen(socketPath)) {
                result.error = QStringLiteral("The socket %1 could not be opened: %2")
                                   .arg(socketPath, instance->m_server.errorString());
                return result;
            }
            ::chmod(QFile::encodeName(socketPath).constData(), 0600);
            result.role = Role::primary;
            result.instance = std::move(instance);
            return result;
        }
        ::close(fd);
        // Another launch holds the lock, so it lives: it is starting, running or ending. Running a
        // second instance beside it would put two programs on one library, however slow it is to
        // answer; ask it again shortly. It answers once its event loop runs, or its lock goes
        // with it.
        QThread::msleep(50);
    }
}

} // namespace vz
