#pragma once

// Qt is needed here, so this stand-in is header-only: only the Qt test programs include it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QStringList>
#include <QThread>

namespace vz::test {

// A desktop tray as a status-notifier host sees it: the watcher service on a bus, answering that a
// host is there and recording the items that register. It answers from a thread of its own, so a
// program that asks it with a blocking call on its main thread (as Qt does when it looks for a
// tray) gets its answer. Start it before the QApplication: Qt looks for a tray once per process.
class StandInTrayHost {
public:
    static constexpr const char* kService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* kPath = "/StatusNotifierWatcher";

    explicit StandInTrayHost(const std::string& address)
        : m_bus(QDBusConnection::connectToBus(QString::fromStdString(address),
                                              QStringLiteral("stand-in-tray-host"))) {
        m_watcher = new Watcher();
        m_watcher->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_watcher, &QObject::deleteLater);
        m_thread.start();
        m_serving =
            m_bus.registerVirtualObject(QString::fromLatin1(kPath), m_watcher, QDBusConnection::SingleNode) &&
            m_bus.registerService(QString::fromLatin1(kService));
    }
    ~StandInTrayHost() {
        m_bus.unregisterService(QString::fromLatin1(kService));
        m_bus.unregisterObject(QString::fromLatin1(kPath));
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-tray-host"));
    }
    StandInTrayHost(const StandInTrayHost&) = delete;
    StandInTrayHost& operator=(const StandInTrayHost&) = delete;

    bool isServing() const { return m_serving; }
    // The service names (or object paths) items registered with, in order.
    QStringList registeredItems() const { return m_watcher->items(); }

private:
    class Watcher : public QDBusVirtualObject {
    public:
        QStringList items() const {
            const QMutexLocker lock(&m_mutex);
            return m_items;
        }

        QString introspect(const QString&) const override {
            return QStringLiteral(
                "<interface name=\"org.kde.StatusNotifierWatcher\">"
                "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
                "direction=\"in\"/></method>"
                "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
                "direction=\"in\"/></method>"
                "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
                "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
                "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
                "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
                "<signal name=\"StatusNotifierHostRegistered\"/>"
                "</interface>");
        }

        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            const QString member = message.member();
            if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
                const QVariantMap all = properties();
                if (member == QLatin1String("GetAll")) {
                    connection.send(message.createReply(all));
                    return true;
                }
                const QString name = message.arguments().value(1).toString();
                if (member == QLatin1String("Get") && all.contains(name)) {
                    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
                } else {
                    connection.send(
                        message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("No such "
                                                                                         "property")));
                }
                return true;
            }
            if (member == QLatin1String("RegisterStatusNotifierItem")) {
                QString item = message.arguments().value(0).toString();
                // An item may register by its object path alone; the sender names the service then.
                if (item.startsWith(QLatin1Char('/'))) {
                    item = message.service() + item;
                }
                {
                    const QMutexLocker lock(&m_mutex);
                    m_items << item;
                }
                connection.send(message.createReply());
                QDBusMessage signal =
                    QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kService),
                                               QStringLiteral("StatusNotifierItemRegistered"));
                signal << item;
                connection.send(signal);
                return true;
            }
            if (member == QLatin1String("RegisterStatusNotifierHost")) {
                connection.send(message.createReply());
                return true;
            }
            // Introspection and the rest are Qt's.
            return false;
        }

    private:
        QVariantMap properties() const {
            return {{QStringLiteral("RegisteredStatusNotifierItems"), items()},
                    {QStringLiteral("IsStatusNotifierHostRegistered"), true},
                    {QStringLiteral("ProtocolVersion"), 0}};
        }

        mutable QMutex m_mutex;
        QStringList m_items;
    };

    QDBusConnection m_bus;
    QThread m_thread;
    Watcher* m_watcher = nullptr;
    bool m_serving = false;
};

} // namespace vz::test
