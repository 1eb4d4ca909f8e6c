#include "ui/shell/TrayHostWatcher.h"

#include "platform/desktop/X11WindowState.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace vz {

namespace {

Q_LOGGING_CATEGORY(trayLog, "VuzadAdoze.tray")

} // namespace

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        qCInfo(trayLog) << "no session bus: no tray item";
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
    m_bus.connect(service, QString::fromLatin1(kPath), service,
                  QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(ask()));
    // The first answer before the window shows, as the toolkit's own look would be; a host that
    // is not there costs one quick question to the bus.
    if (m_bus.interface() != nullptr && m_bus.interface()->isServiceRegistered(service).value()) {
        const QDBusMessage reply = m_bus.call(hostRegisteredQuestion(), QDBus::Block, kFirstAnswerMs);
        m_present = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
        qCInfo(trayLog) << (m_present ? "tray host present" : "no tray host yet");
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
        qCInfo(trayLog) << "tray host present";
        emit hostAppeared();
    } else {
        qCInfo(trayLog) << "tray host gone";
        emit hostVanished();
    }
}

} // namespace vz
