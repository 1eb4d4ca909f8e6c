#pragma once

// Qt is needed here, so this fake is header-only: only the Qt test programs include it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMap>
#include <QPair>

namespace vz::test {

// The settings side of the XDG desktop portal, served on a bus by the test itself: `ReadOne`
// answers the value in one variant, `Read` (the older call) in a variant inside a variant, an
// unknown setting with the portal's NotFound error. `withReadOne` false plays a portal that only
// knows `Read`.
class FakeDesktopPortal : public QDBusVirtualObject {
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.Settings";

    FakeDesktopPortal(const QString& address, bool withReadOne = true)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"))),
          m_withReadOne(withReadOne) {
        m_bus.registerVirtualObject(QString::fromLatin1(kPath), this, QDBusConnection::SingleNode);
        m_registered = m_bus.registerService(QString::fromLatin1(kService));
    }
    ~FakeDesktopPortal() override {
        m_bus.unregisterService(QString::fromLatin1(kService));
        m_bus.unregisterObject(QString::fromLatin1(kPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }

    bool isServing() const { return m_registered; }
    void set(const QString& settingNamespace, const QString& key, const QVariant& value) {
        m_values[{settingNamespace, key}] = value;
    }
    // Sets the value and announces it as the portal does.
    void change(const QString& settingNamespace, const QString& key, const QVariant& value) {
        set(settingNamespace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kPath), QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"));
        signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override {
        return QStringLiteral("<interface name=\"org.freedesktop.portal.Settings\">"
                              "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                              "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<method name=\"ReadOne\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                              "direction=\"in\"/><arg type=\"v\" direction=\"out\"/></method>"
                              "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg "
                              "type=\"v\"/></signal></interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kInterface)) {
            return false;
        }
        const bool readOne = message.member() == QLatin1String("ReadOne");
        const bool read = message.member() == QLatin1String("Read");
        if ((!read && !readOne) || (readOne && !m_withReadOne)) {
            connection.send(
                message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
            return true;
        }
        const auto arguments = message.arguments();
        const auto found = m_values.constFind({arguments.value(0).toString(), arguments.value(1).toString()});
        if (found == m_values.constEnd()) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                     QStringLiteral("Requested setting not found")));
            return true;
        }
        const QVariant inner = QVariant::fromValue(QDBusVariant(*found));
        connection.send(message.createReply(readOne ? inner : QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    QDBusConnection m_bus;
    bool m_withReadOne;
    bool m_registered = false;
    QMap<QPair<QString, QString>, QVariant> m_values;
};

} // namespace vz::test
