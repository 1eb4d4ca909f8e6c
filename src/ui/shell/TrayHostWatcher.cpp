#include "ui/shell/TrayHostWatcher.h"

#include "app/base/AppLog.h"
#include "platform/desktop/X11WindowState.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace vz {

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        qCInfo(shellLog) << "no session bus: no tray item";
        return;
    }
    const QString service = QString::fromLatin1(kService);
    m_serviceWatcher =
        new QDBusServiceWatcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_serviceWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                if (newOwner.isEmpty()) {
                    setPresent(false);
                } else {
                    // A new watcher knows none of the items of the old one.
                    setPresent(false);
                    ask();
                }
            });
    if (!m_bus.connect(service, QString::fromLatin1(kPath), service,
                       QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(ask()))) {
        logFailure(shellLog(), "watching for a tray host", m_bus.lastError().message().toStdString());
    }
    // The first answer before the window shows, as the toolkit's own look would be; a host that
    // is not there costs one quick question to the bus.
    if (m_bus.interface() != nullptr && m_bus.interface()->isServiceRegistered(service).value()) {
        const QDBusMessage reply = m_bus.call(hostRegisteredQuestion(), QDBus::Block, kFirstAnswerMs);
        if (reply.type() == QDBusMessage::ErrorMessage) {
            logFailure(shellLog(), "asking for the tray host", reply.errorMessage().toStdString());
        }
        m_present = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
        qCInfo(shellLog) << (m_present ? "tray host present" : "no tray host yet");
    }
}

bool TrayHostWatcher::isHostPresent() const {
    return m_present || X11WindowState::hasSystemTray();
}

QDBusMessage TrayHostWatcher::hostRegisteredQuestion() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    message << QString::fromLatin1(kService) << QStringLiteral("IsStatusNotifierHostRegistered");
    return message;
}

void TrayHostWatcher::ask() {
    const QDBusMessage message = hostRegisteredQuestion();
    const quint64 generation = ++m_generation;
    auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(message, 5000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, call, generation] {
        call->deleteLater();
        if (generation != m_generation) {
            return; // a later question supersedes this answer
        }
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            logFailure(shellLog(), "asking for the tray host", reply.error().message().toStdString());
        }
        const bool present = !reply.isError() && reply.value().variant().toBool();
        setPresent(present);
    });
}

void TrayHostWatcher::setPresent(bool present) {
    if (present == m_present) {
        return;
    }
    m_present = present;
    if (present) {
        qCInfo(shellLog) << "tray host present";
        emit hostAppeared();
    } else {
        qCInfo(shellLog) << "tray host gone";
        emit hostVanished();
    }
}

} // namespace vz
