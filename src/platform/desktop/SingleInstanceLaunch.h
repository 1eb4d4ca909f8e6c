#pragma once

#include "core/base/ScopedFd.h"
#include "platform/desktop/SingleInstance.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vz {

// A launch finding its place: it hands the running instance its activation token and ends, or it
// becomes the instance when none lives.
//
// The launch sends its request once and waits for the answer on that one connection, from before
// its application object exists until its role is settled, so an instance that is slow to start,
// or stalls and recovers, reads one request and brings its window forward once. Only a listener
// that dropped the request unanswered (it ended, or refused it) is asked again. While another
// process holds the lock the launch never runs beside it, however long it takes, but says when it
// has waited too long: see notAnswering().
class SingleInstanceLaunch : public QObject {
    Q_OBJECT
public:
    SingleInstanceLaunch(SingleInstance::Params params, QString activationToken);
    ~SingleInstanceLaunch() override;

    // Needs no application object, so a later launch can end before Qt loads its platform plugin:
    // sends the request to a listening instance and waits up to Params::replyTimeoutMs for its
    // answer. True when it answered. Otherwise a request sent stays pending for the claim.
    bool handOver();

    // The role, if it is settled without waiting: primary when no process holds the lock,
    // forwarded once the instance has answered, unavailable when there can be no guard. Nothing
    // while the holder of the lock has not answered: then startWaiting().
    std::optional<SingleInstance::Claim> tryClaim();

    // Needs the event loop: tries again every short while, without blocking it, until the role is
    // settled, then emits settled() and takeClaim() gives the role.
    void startWaiting();
    SingleInstance::Claim takeClaim();

    const SingleInstance::Params& params() const { return m_params; }
    qint64 elapsedMs() const { return m_sinceStart.elapsed(); }

signals:
    // Once, when the holder of the lock has left the request unanswered for
    // Params::notAnsweringAfterMs since the launch began. The launch goes on waiting.
    void notAnswering();
    void settled();

private:
    enum class Reply { waiting, answered, dropped };

    void ask();
    Reply readReply();
    void poll();

    const SingleInstance::Params m_params;
    const QByteArray m_request;
    QString m_socketPath;
    QByteArray m_lockPath;
    QString m_error;
    QElapsedTimer m_sinceStart;
    ScopedFd m_connection;
    QByteArray m_reply;
    ScopedFd m_lock;
    QTimer m_poll;
    bool m_toldNotAnswering = false;
    std::optional<SingleInstance::Claim> m_claim;
};

} // namespace vz
