#include "platform/desktop/SingleInstanceLaunch.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vz {

namespace {

// Often enough that launches started together settle at once; a poll costs two system calls.
constexpr int kPollIntervalMs = 50;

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

// Plain POSIX, so that it also runs before the QApplication exists. Never blocks: a listener
// whose backlog is full refuses at once. A connection comes back only with the whole request
// sent; an unfinished line is never served, so a failed attempt asks for nothing.
ScopedFd sendRequest(const QString& socketPath, const QByteArray& request) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) {
        return {};
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));

    ScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return {};
    }
    ssize_t sent = -1;
    do {
        sent = ::send(fd.get(), request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == request.size() ? std::move(fd) : ScopedFd();
}

} // namespace

SingleInstanceLaunch::SingleInstanceLaunch(SingleInstance::Params params, QString activationToken)
    : m_params(std::move(params)),
      m_request(QByteArray(SingleInstance::kRequestPrefix.data(),
                           static_cast<qsizetype>(SingleInstance::kRequestPrefix.size())) +
                activationToken.toLatin1() + '\n') {
    m_sinceStart.start();
    const QString directory = m_params.directory.isEmpty() ? privateDirectory(m_error) : m_params.directory;
    m_socketPath = directory + QLatin1Char('/') + m_params.name + QStringLiteral(".socket");
    m_lockPath = QFile::encodeName(directory + QLatin1Char('/') + m_params.name + QStringLiteral(".lock"));
    m_poll.setInterval(kPollIntervalMs);
    connect(&m_poll, &QTimer::timeout, this, &SingleInstanceLaunch::poll);
}

SingleInstanceLaunch::~SingleInstanceLaunch() = default;

void SingleInstanceLaunch::ask() {
    m_connection = sendRequest(m_socketPath, m_request);
    m_reply.clear();
}

SingleInstanceLaunch::Reply SingleInstanceLaunch::readReply() {
    const QByteArray answer(SingleInstance::kAnswer.data(),
                            static_cast<qsizetype>(SingleInstance::kAnswer.size()));
    while (true) {
        char buffer[16];
        const ssize_t n = ::recv(m_connection.get(), buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n > 0) {
            m_reply.append(buffer, n);
            if (m_reply.contains('\n') || m_reply.size() > answer.size()) {
                return m_reply == answer ? Reply::answered : Reply::dropped;
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Reply::waiting;
        }
        // Closed, or reset by an instance that ended without answering.
        return Reply::dropped;
    }
}

bool SingleInstanceLaunch::handOver() {
    if (!m_error.isEmpty()) {
        return false;
    }
    if (!m_connection) {
        ask();
    }
    QElapsedTimer timer;
    timer.start();
    while (m_connection) {
        switch (readReply()) {
        case Reply::answered:
            m_connection.reset();
            return true;
        case Reply::dropped:
            m_connection.reset();
            return false;
        case Reply::waiting:
            break;
        }
        const qint64 left = m_params.replyTimeoutMs - timer.elapsed();
        if (left <= 0) {
            return false;
        }
        pollfd readable{m_connection.get(), POLLIN, 0};
        ::poll(&readable, 1, static_cast<int>(left));
    }
    return false;
}

std::optional<SingleInstance::Claim> SingleInstanceLaunch::tryClaim() {
    SingleInstance::Claim result;
    if (!m_error.isEmpty()) {
        result.error = m_error;
        return result;
    }
    if (m_connection) {
        switch (readReply()) {
        case Reply::answered:
            m_connection.reset();
            result.role = SingleInstance::Role::forwarded;
            return result;
        case Reply::dropped:
            m_connection.reset();
            break;
        case Reply::waiting:
            break;
        }
    }
    if (!m_lock) {
        m_lock.reset(::open(m_lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!m_lock) {
            result.error =
                QStringLiteral("The lock file %1 could not be opened.").arg(QFile::decodeName(m_lockPath));
            return result;
        }
    }
    if (::flock(m_lock.get(), LOCK_EX | LOCK_NB) == 0) {
        // Nobody else lives to answer a request still pending.
        m_connection.reset();
        result.instance = SingleInstance::listen(m_lock.release(), m_socketPath, result.error);
        if (result.instance) {
            result.role = SingleInstance::Role::primary;
        }
        return result;
    }
    // Another launch holds the lock, so it lives: it is starting, running or ending. Running a
    // second instance beside it would put two programs on one library, however slow it is to
    // answer. It answers once its event loop runs, or its lock goes with it.
    if (!m_connection) {
        ask();
    }
    return std::nullopt;
}

void SingleInstanceLaunch::startWaiting() {
    m_poll.start();
}

SingleInstance::Claim SingleInstanceLaunch::takeClaim() {
    SingleInstance::Claim claim = m_claim ? std::move(*m_claim) : SingleInstance::Claim{};
    m_claim.reset();
    return claim;
}

void SingleInstanceLaunch::poll() {
    if (auto claim = tryClaim()) {
        m_poll.stop();
        m_claim = std::move(claim);
        emit settled();
        return;
    }
    if (!m_toldNotAnswering && elapsedMs() >= m_params.notAnsweringAfterMs) {
        m_toldNotAnswering = true;
        emit notAnswering();
    }
}

} // namespace vz
