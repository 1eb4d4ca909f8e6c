#pragma once

#include "support/ReadyLineChild.h"
#include "support/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vz::test {

// The accessibility bus of a private desktop, as the desktop starts it for a screen reader:
// at-spi2-core's launcher on the session bus, which owns org.a11y.Bus there, starts the bus itself
// and its registry, and says the bus is on. It goes when this object goes.
class AccessibilityBus {
public:
    // Null with the reason in `error` when the launcher is missing or the bus never answered.
    // The launcher finds the session bus and the X display in this process's environment, where
    // `sessionBusAddress` must be the session bus.
    static std::unique_ptr<AccessibilityBus> start(const std::string& sessionBusAddress, std::string& error) {
        const std::filesystem::path launcher = "/usr/libexec/at-spi-bus-launcher";
        if (!std::filesystem::exists(launcher)) {
            error = launcher.string() + " is not installed";
            return nullptr;
        }
        std::unique_ptr<AccessibilityBus> bus(new AccessibilityBus());
        bus->m_launcher = ReadyLineChild::spawn({launcher.string(), "--launch-immediately"}, {}, error);
        if (!bus->m_launcher) {
            return nullptr;
        }
        // The launcher answers once it owns its name and its bus runs.
        const bool answered = waitUntil(
            [&] {
                bus->m_address = busAddress(QString::fromStdString(sessionBusAddress));
                return !bus->m_address.isEmpty();
            },
            std::chrono::seconds(20));
        if (!answered) {
            error = "the accessibility bus launcher gave no bus address";
            return nullptr;
        }
        return bus;
    }

    const QString& address() const { return m_address; }

private:
    AccessibilityBus() = default;

    static QString busAddress(const QString& sessionBusAddress) {
        const QString connectionName = QStringLiteral("vz-accessibility-launcher");
        QDBusConnection session = QDBusConnection::connectToBus(sessionBusAddress, connectionName);
        QDBusMessage call =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = session.call(call, QDBus::Block, 2000);
        QDBusConnection::disconnectFromBus(connectionName);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().toString();
    }

    std::unique_ptr<ReadyLineChild> m_launcher;
    QString m_address;
};

// AT-SPI's state bits, as screen readers read them.
enum class AtSpiState : int {
    checked = 4,
    enabled = 8,
    focusable = 11,
    focused = 12,
    selectable = 22,
    selected = 23,
    showing = 25,
    visible = 30,
    checkable = 41,
};

// AT-SPI's relation kinds used here.
enum class AtSpiRelation : unsigned {
    labelFor = 1,
    labelledBy = 2,
};

// An accessible object as a screen reader addresses it: the owner's bus name and the object path.
struct AtSpiObject {
    QString service;
    QString path;

    bool operator==(const AtSpiObject&) const = default;
};

// What a screen reader says of one object.
struct AtSpiNode {
    AtSpiObject object;
    QString name;
    QString description;
    QString role;
    std::uint64_t states = 0;
    int depth = 0;
    // Whether an object under this one says it has the focus too (a list and its current row).
    bool focusedBelow = false;

    bool has(AtSpiState state) const { return (states >> static_cast<int>(state)) & 1u; }
};

// Reads another program's accessible objects over the accessibility bus, as a screen reader does:
// from a connection of its own, with blocking calls (the program answers from its own process).
class AtSpiReader {
public:
    explicit AtSpiReader(const QString& busAddress)
        : m_connection(QDBusConnection::connectToBus(busAddress, QStringLiteral("vz-atspi-reader"))) {}

    ~AtSpiReader() { QDBusConnection::disconnectFromBus(QStringLiteral("vz-atspi-reader")); }

    AtSpiReader(const AtSpiReader&) = delete;
    AtSpiReader& operator=(const AtSpiReader&) = delete;

    bool isConnected() const { return m_connection.isConnected(); }

    // Asks the registry to pass on every event of these kinds, as a screen reader does when it
    // starts: programs send events only while somebody listens.
    bool listenTo(const std::vector<QString>& kinds) {
        bool registered = true;
        for (const QString& kind : kinds) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            call << kind;
            registered =
                m_connection.call(call, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage &&
                registered;
        }
        return registered;
    }

    // The application root of the program with this process id, once it is on the bus.
    std::optional<AtSpiObject> application(pid_t pid, std::chrono::milliseconds limit) {
        std::optional<AtSpiObject> found;
        waitUntil(
            [&] {
                const QStringList names = m_connection.interface()->registeredServiceNames().value();
                for (const QString& name : names) {
                    if (!name.startsWith(QLatin1Char(':'))) {
                        continue;
                    }
                    if (m_connection.interface()->servicePid(name).value() != static_cast<unsigned>(pid)) {
                        continue;
                    }
                    const AtSpiObject root{name, QStringLiteral("/org/a11y/atspi/accessible/root")};
                    if (childCount(root) > 0) {
                        found = root;
                        return true;
                    }
                }
                return false;
            },
            limit);
        return found;
    }

    QString name(const AtSpiObject& object) { return property(object, "Name").toString(); }
    QString description(const AtSpiObject& object) { return property(object, "Description").toString(); }
    int childCount(const AtSpiObject& object) { return property(object, "ChildCount").toInt(); }

    QString role(const AtSpiObject& object) {
        const auto reply = call(object, "org.a11y.atspi.Accessible", "GetRoleName");
        return reply ? reply->toString() : QString();
    }

    std::uint64_t states(const AtSpiObject& object) {
        const auto reply = call(object, "org.a11y.atspi.Accessible", "GetState");
        if (!reply) {
            return 0;
        }
        std::vector<std::uint32_t> words;
        const QDBusArgument argument = reply->value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            std::uint32_t word = 0;
            argument >> word;
            words.push_back(word);
        }
        argument.endArray();
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < words.size() && i < 2; ++i) {
            bits |= static_cast<std::uint64_t>(words[i]) << (32 * i);
        }
        return bits;
    }

    std::vector<AtSpiObject> children(const AtSpiObject& object) {
        const auto reply = call(object, "org.a11y.atspi.Accessible", "GetChildren");
        return reply ? references(reply->value<QDBusArgument>()) : std::vector<AtSpiObject>{};
    }

    // The objects this one is in the given relation with ("labelled by" names its label).
    std::vector<AtSpiObject> related(const AtSpiObject& object, AtSpiRelation kind) {
        std::vector<AtSpiObject> targets;
        const auto reply = call(object, "org.a11y.atspi.Accessible", "GetRelationSet");
        if (!reply) {
            return targets;
        }
        const QDBusArgument argument = reply->value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            argument.beginStructure();
            unsigned type = 0;
            argument >> type;
            std::vector<AtSpiObject> objects = references(argument);
            argument.endStructure();
            if (type == static_cast<unsigned>(kind)) {
                targets.insert(targets.end(), objects.begin(), objects.end());
            }
        }
        argument.endArray();
        return targets;
    }

    // The object's whole text, none when it has no text (a combo box's value is read from its text).
    std::optional<QString> text(const AtSpiObject& object) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            object.service, object.path, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"));
        message << 0 << -1;
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return reply.arguments().first().toString();
    }

    // Where the run of like text attributes around `offset` starts and ends, as a screen reader asks
    // before it reads a text: it reads the text run by run.
    std::optional<std::pair<int, int>> attributeRun(const AtSpiObject& object, int offset) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(object.service, object.path, QStringLiteral("org.a11y.atspi.Text"),
                                           QStringLiteral("GetAttributeRun"));
        message << offset << false;
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 3) {
            return std::nullopt;
        }
        return std::make_pair(reply.arguments().at(1).toInt(), reply.arguments().at(2).toInt());
    }

    std::optional<double> currentValue(const AtSpiObject& object) { return number(object, "CurrentValue"); }
    std::optional<double> maximumValue(const AtSpiObject& object) { return number(object, "MaximumValue"); }

    // Where the object is on the screen.
    std::optional<QRect> extents(const AtSpiObject& object) {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path,
                                                              QStringLiteral("org.a11y.atspi.Component"),
                                                              QStringLiteral("GetExtents"));
        message << 0u;
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        const QDBusArgument argument = reply.arguments().first().value<QDBusArgument>();
        int x = 0, y = 0, width = 0, height = 0;
        argument.beginStructure();
        argument >> x >> y >> width >> height;
        argument.endStructure();
        return QRect(x, y, width, height);
    }

    // Every object under `root`, depth first, with what a screen reader says of it.
    std::vector<AtSpiNode> walk(const AtSpiObject& root) {
        std::vector<AtSpiNode> nodes;
        walkInto(root, 0, nodes);
        return nodes;
    }

    // The objects under `root` that say they have the keyboard focus, outermost first.
    std::vector<AtSpiNode> focused(const AtSpiObject& root) {
        std::vector<AtSpiNode> found;
        for (AtSpiNode& node : walk(root)) {
            if (node.has(AtSpiState::focused)) {
                found.push_back(std::move(node));
            }
        }
        return found;
    }

    // The first object under `root` with this role whose name passes `named`.
    std::optional<AtSpiNode> find(const AtSpiObject& root, const QString& role,
                                  const std::function<bool(const QString&)>& named) {
        for (AtSpiNode& node : walk(root)) {
            if (node.role == role && named(node.name)) {
                return std::move(node);
            }
        }
        return std::nullopt;
    }

    // The child at `index` as GetChildAtIndex gives it; empty for the null object a program answers
    // with when it has no such child.
    std::optional<AtSpiObject> childAtIndex(const AtSpiObject& object, int index) {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path,
                                                              QStringLiteral("org.a11y.atspi.Accessible"),
                                                              QStringLiteral("GetChildAtIndex"));
        message << index;
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return reference(reply.arguments().first().value<QDBusArgument>());
    }

    // The object's parent as a screen reader asks for it; none for the null object.
    std::optional<AtSpiObject> parent(const AtSpiObject& object) {
        const QVariant value = property(object, "Parent");
        if (!value.canConvert<QDBusArgument>()) {
            return std::nullopt;
        }
        return reference(value.value<QDBusArgument>());
    }

    // Where the object says it stands among its parent's children: -1 when its parent does not list
    // it, which a screen reader takes for an object that is gone.
    std::optional<int> indexInParent(const AtSpiObject& object) {
        const auto reply = call(object, "org.a11y.atspi.Accessible", "GetIndexInParent");
        return reply ? std::optional<int>(reply->toInt()) : std::nullopt;
    }

    // Reads the tree under `root` the way a screen reader's cache fills itself: each object's role,
    // states and child count, then every child by its index, and one index past the end, since the
    // count may be out of date by the time the reader asks. Gives how many objects it read.
    int probe(const AtSpiObject& root, int limit = 4000) {
        std::vector<AtSpiObject> pending{root};
        int read = 0;
        while (!pending.empty() && read < limit) {
            const AtSpiObject object = pending.back();
            pending.pop_back();
            ++read;
            role(object);
            states(object);
            const int count = childCount(object);
            for (int i = 0; i <= count && i < 1000; ++i) {
                const std::optional<AtSpiObject> child = childAtIndex(object, i);
                if (child && i < count) {
                    pending.push_back(*child);
                }
            }
        }
        return read;
    }

private:
    static constexpr int kCallTimeoutMs = 5000;

    // Gives whether this object or one under it says it has the focus.
    bool walkInto(const AtSpiObject& object, int depth, std::vector<AtSpiNode>& nodes) {
        if (depth > 64) {
            return false;
        }
        const std::size_t at = nodes.size();
        nodes.push_back({});
        AtSpiNode& node = nodes.back();
        node.object = object;
        node.name = name(object);
        node.description = description(object);
        node.role = role(object);
        node.states = states(object);
        node.depth = depth;
        bool below = false;
        for (const AtSpiObject& child : children(object)) {
            below = walkInto(child, depth + 1, nodes) || below;
        }
        nodes[at].focusedBelow = below;
        return below || nodes[at].has(AtSpiState::focused);
    }

    std::optional<double> number(const AtSpiObject& object, const char* name) {
        const QVariant value = property(object, name, "org.a11y.atspi.Value");
        if (!value.isValid()) {
            return std::nullopt;
        }
        return value.toDouble();
    }

    // One object as the bus names it; none for the null object.
    static std::optional<AtSpiObject> reference(const QDBusArgument& argument) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (path.path().isEmpty() || path.path().endsWith(QLatin1String("/null"))) {
            return std::nullopt;
        }
        return AtSpiObject{service, path.path()};
    }

    static std::vector<AtSpiObject> references(const QDBusArgument& argument) {
        std::vector<AtSpiObject> objects;
        argument.beginArray();
        while (!argument.atEnd()) {
            argument.beginStructure();
            QString service;
            QDBusObjectPath path;
            argument >> service >> path;
            argument.endStructure();
            objects.push_back({service, path.path()});
        }
        argument.endArray();
        return objects;
    }

    std::optional<QVariant> call(const AtSpiObject& object, const char* interface, const char* method) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            object.service, object.path, QString::fromLatin1(interface), QString::fromLatin1(method));
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        return reply.arguments().first();
    }

    QVariant property(const AtSpiObject& object, const char* name,
                      const char* interface = "org.a11y.atspi.Accessible") {
        QDBusMessage message = QDBusMessage::createMethodCall(
            object.service, object.path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        message << QString::fromLatin1(interface) << QString::fromLatin1(name);
        const QDBusMessage reply = m_connection.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QDBusConnection m_connection;
};

} // namespace vz::test
