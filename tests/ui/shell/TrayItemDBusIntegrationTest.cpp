// The tray item as a desktop's tray sees it: the real application on a private X display and a
// private session bus with a stand-in tray host, read over the bus (StatusNotifierItem and its
// com.canonical.dbusmenu menu) as a panel would read it. The recording runs on a stand-in capture.
#include "app/model/RecordingModel.h"
#include "support/PrivateSessionBus.h"
#include "support/StandInTrayHost.h"
#include "support/TestApplication.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/VuzadAdozeApp.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

// One desktop for the whole program: Qt looks for a tray once per process, on first use, so the
// host must be there before anything asks.
struct Desktop {
    // Started first; its address goes into DBUS_SESSION_BUS_ADDRESS before the application exists,
    // so the application's tray item registers on this private bus.
    std::unique_ptr<test::PrivateSessionBus> bus;
    // Left null when the bus could not start; SetUp then fails every test and shows `error`.
    std::unique_ptr<test::StandInTrayHost> host;
    std::string error;
};

// Built once, by the first call, from a lambda that initialises a function-local static. It is
// allocated with new and never deleted, so it outlives every test. On a failed bus start neither
// the application nor the host is made.
Desktop& desktop() {
    static Desktop* made = [] {
        auto* d = new Desktop();
        d->bus = test::PrivateSessionBus::start(d->error);
        if (d->bus) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", d->bus->address().c_str(), 1);
            ::unsetenv("XDG_CURRENT_DESKTOP");
            // Made only after the bus address is in the environment, so the application connects
            // to the private bus and not to any session bus of the machine.
            test::testApplication<QApplication>(
                {.display = test::TestApplicationOptions::Display::privateX11});
            // Keeps the event loop alive when a test closes the main window, as the primary-click
            // test does; with Qt's default the last closed window would quit the application.
            QApplication::setQuitOnLastWindowClosed(false);
            d->host = std::make_unique<test::StandInTrayHost>(d->bus->address());
        }
        return d;
    }();
    return *made;
}

// One top-level entry of the dbusmenu layout; `enabled` and `visible` default to true, as menu()
// also does when the item leaves these properties out.
struct MenuEntry {
    int id = 0;
    QString label;
    bool enabled = true;
    bool visible = true;
    bool separator = false;
};

// Reads the tray item over the bus from a connection of the test's own. Calls keep the event loop
// running: the item answers from this process's main thread.
class TrayReader {
public:
    // The connection is named, and the destructor closes it by that name, so each test holds at
    // most one reader at a time.
    TrayReader(const std::string& address, QString service)
        : m_bus(
              QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("tray-reader"))),
          m_service(std::move(service)) {}
    ~TrayReader() { QDBusConnection::disconnectFromBus(QStringLiteral("tray-reader")); }

    // BlockWithGui keeps this thread's events flowing while it waits up to 5000 ms, which the item
    // needs in order to answer; on failure the returned message is an error, not a reply.
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, member);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::BlockWithGui, 5000);
    }

    // Reads one org.kde.StatusNotifierItem property through Properties.Get. The value comes
    // wrapped in a D-Bus variant and is unwrapped here. An error or empty reply gives an invalid
    // QVariant.
    QVariant property(const QString& name) {
        const QDBusMessage reply =
            call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return {};
        }
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    // The title of the item's tooltip: (icon name, icon pixmaps, title, text).
    QString toolTipTitle() {
        // A missing tooltip gives a placeholder that never equals a real title, so the waitUntil
        // loops that compare titles keep polling.
        const QVariant value = property(QStringLiteral("ToolTip"));
        if (!value.canConvert<QDBusArgument>()) {
            return QStringLiteral("<no tooltip>");
        }
        const auto argument = value.value<QDBusArgument>();
        QString iconName;
        QString title;
        QString text;
        argument.beginStructure();
        argument >> iconName;
        // The icon pixmaps, each (width, height, bytes), are read and dropped only to move the
        // argument past them to the title.
        argument.beginArray();
        while (!argument.atEnd()) {
            int width = 0;
            int height = 0;
            QByteArray pixels;
            argument.beginStructure();
            argument >> width >> height >> pixels;
            argument.endStructure();
        }
        argument.endArray();
        argument >> title >> text;
        argument.endStructure();
        return title;
    }

    // The top level of the item's menu, in order.
    std::vector<MenuEntry> menu() {
        // GetLayout(parent 0, depth -1, no property names) asks for the whole tree from the root
        // with all properties. The reply is (revision, layout), hence the check for two arguments.
        const QString path = qvariant_cast<QDBusObjectPath>(property(QStringLiteral("Menu"))).path();
        const QDBusMessage reply = call(path, QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        std::vector<MenuEntry> entries;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            return entries;
        }
        // The layout is (id, properties, children), and each child is a variant holding the same
        // structure.
        const auto root = reply.arguments().at(1).value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProperties;
        root.beginStructure();
        root >> rootId >> rootProperties;
        root.beginArray();
        while (!root.atEnd()) {
            QDBusVariant child;
            root >> child;
            const auto item = child.variant().value<QDBusArgument>();
            MenuEntry entry;
            QVariantMap properties;
            item.beginStructure();
            item >> entry.id >> properties;
            item.beginArray();
            // Grandchildren are read and discarded so the item's structure can be closed; only the
            // top level is kept.
            while (!item.atEnd()) {
                QDBusVariant grandChild;
                item >> grandChild;
            }
            item.endArray();
            item.endStructure();
            // An entry without a label, such as a separator or the hidden elapsed item, gets an
            // empty string.
            entry.label = properties.value(QStringLiteral("label")).toString();
            entry.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
            entry.visible = properties.value(QStringLiteral("visible"), true).toBool();
            entry.separator =
                properties.value(QStringLiteral("type")).toString() == QLatin1String("separator");
            entries.push_back(entry);
        }
        root.endArray();
        root.endStructure();
        return entries;
    }

    // A dbusmenu Event: (id, "clicked", data, timestamp), with zero data and timestamp. The reply
    // is not checked; callers wait on the model instead.
    void click(int id) {
        call(menuPath(), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
             {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    // A primary click on the icon.
    void activate() {
        // Activate takes the x and y of the click; 0, 0 is passed.
        call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
             QStringLiteral("Activate"), {0, 0});
    }

private:
    // Looked up again on each click rather than cached.
    QString menuPath() { return qvariant_cast<QDBusObjectPath>(property(QStringLiteral("Menu"))).path(); }

    QDBusConnection m_bus;
    QString m_service;
};

// Separators become "-", and every other entry becomes its label, hidden ones included. The
// elapsed item therefore shows as an empty string while no recording runs.
QStringList labels(const std::vector<MenuEntry>& entries) {
    QStringList result;
    for (const MenuEntry& entry : entries) {
        result << (entry.separator ? QStringLiteral("-") : entry.label);
    }
    return result;
}

class TrayItemDBusIntegrationTest : public ::testing::Test {
protected:
    // The first test to run here creates the shared desktop through desktop().
    void SetUp() override { ASSERT_TRUE(desktop().host && desktop().host->isServing()) << desktop().error; }

    // The application with the stand-in capture, speech and memo, both permissions granted.
    std::unique_ptr<VuzadAdozeApp> launch(const char* language) {
        // registeredItem waits for the host's list to grow past this count, so it picks up this
        // launch's registration even when entries of earlier launches are still listed.
        itemsBefore = desktop().host->registeredItems().size();
        auto model = AppModel::create(road.dependencies({language}));
        EXPECT_TRUE(model.has_value());
        if (!model) {
            return nullptr;
        }
        AppModel* raw = model->get();
        // The application is built only once the readiness check has finished refreshing, so the
        // tray menu starts from settled permissions.
        EXPECT_TRUE(
            test::waitUntil([raw] { return !raw->readiness().runtimeReadiness().isRefreshing; }, 10000ms));
        // An empty update configuration.
        auto app = std::make_unique<VuzadAdozeApp>(
            std::move(*model),
            VuzadAdozeApp::Options{.updateConfiguration = std::optional<AutoUpdateConfiguration>()});
        app->openMainWindow();
        // The hook has run once after the first opening; the primary-click test expects a second
        // run after the window comes back.
        EXPECT_TRUE(test::waitUntil([&] { return app->appearanceHookRuns() == 1; }, 10000ms));
        return app;
    }

    // The service the last launch's item registered with the host.
    QString registeredItem() {
        EXPECT_TRUE(test::waitUntil([this] { return desktop().host->registeredItems().size() > itemsBefore; },
                                    10000ms));
        const QStringList items = desktop().host->registeredItems();
        // The newest registration is taken to be the last in the list. If none came within the
        // wait, the result is empty and the caller's check fails.
        return items.size() > itemsBefore ? items.last() : QString();
    }

    test::RecordingModel road;
    qsizetype itemsBefore = 0;
};

TEST_F(TrayItemDBusIntegrationTest, TheItemRegistersAndItsMenuStartsAndStopsARecording) {
    auto app = launch("en-US");
    ASSERT_TRUE(app);
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_NE(app->statusBarController(), nullptr) << "a tray host exists, so the item is made";
    const QString service = registeredItem();
    ASSERT_FALSE(service.isEmpty());
    TrayReader tray(desktop().bus->address(), service);

    auto entries = tray.menu();
    // The six entries are the recording toggle, the elapsed time (empty while hidden), a
    // separator, the open item, a separator and quit.
    EXPECT_EQ(labels(entries),
              QStringList({"Start recording", QString(), "-", "Open Parlo Radoz", "-", "Quit"}));
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_TRUE(entries[0].enabled) << "both permissions are granted: a recording can start";
    EXPECT_FALSE(entries[1].visible) << "the elapsed time shows only while recording";
    EXPECT_FALSE(entries[1].enabled);
    EXPECT_EQ(tray.toolTipTitle(), QStringLiteral("Parlo Radoz"));

    // The click goes to the toggle's id as the menu reported it. The wait ends once a session id
    // exists and the model is no longer busy.
    tray.click(entries[0].id);
    AppModel& model = app->model();
    ASSERT_TRUE(test::waitUntil(
        [&] { return model.recording().recordingSessionID().has_value() && !model.isBusy(); }, 10000ms))
        << "banner: " << model.bannerMessage().value_or(QString()).toStdString();
    EXPECT_EQ(road.recorder->starts.load(), 1);

    struct Row {
        double seconds;
        const char* shown;
    };
    // 3725.9 s is 1 h, 2 min and 5.9 s, shown as 01:02:05 with the fraction dropped. 360000 s is
    // 100 h, so hours are not limited to two digits.
    const Row rows[] = {{3725.9, "01:02:05"},
                        {360000, "100:00:00"},
                        // A negative elapsed time counts as zero seconds, and so does no number.
                        {-4, "00:00:00"},
                        {std::numeric_limits<double>::quiet_NaN(), "00:00:00"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        model.recording().setRecordingElapsed(row.seconds);
        // While recording, the tooltip title is the application name, a space and the elapsed
        // time.
        const QString expected = QStringLiteral("Parlo Radoz ") + QString::fromLatin1(row.shown);
        EXPECT_TRUE(test::waitUntil([&] { return tray.toolTipTitle() == expected; }, 5000ms))
            << tray.toolTipTitle().toStdString();
        entries = tray.menu();
        ASSERT_EQ(entries.size(), 6u);
        EXPECT_EQ(entries[0].label, QStringLiteral("Stop recording"));
        EXPECT_TRUE(entries[0].enabled);
        EXPECT_EQ(entries[1].label, QString::fromLatin1(row.shown));
        EXPECT_TRUE(entries[1].visible);
    }

    // `entries` still holds the last row's menu, so entry 0 is "Stop recording" here.
    tray.click(entries[0].id);
    EXPECT_TRUE(test::waitUntil(
        [&] { return !model.recording().recordingSessionID().has_value() && !model.isBusy(); }, 10000ms));
    EXPECT_EQ(road.recorder->stops.load(), 1);
    EXPECT_TRUE(
        test::waitUntil([&] { return tray.toolTipTitle() == QStringLiteral("Parlo Radoz"); }, 5000ms));
}

TEST_F(TrayItemDBusIntegrationTest, APrimaryClickBringsBackTheClosedMainWindow) {
    auto app = launch("en-US");
    ASSERT_TRUE(app);
    const QString service = registeredItem();
    ASSERT_FALSE(service.isEmpty());
    TrayReader tray(desktop().bus->address(), service);
    // Closing leaves the application running, because quitting on the last closed window was
    // turned off in desktop().
    ASSERT_TRUE(app->mainWindow()->close());
    ASSERT_FALSE(app->mainWindow()->isVisible());

    tray.activate();
    EXPECT_TRUE(test::waitUntil([&] { return app->mainWindow()->isVisible(); }, 5000ms));
    EXPECT_TRUE(test::waitUntil([&] { return app->appearanceHookRuns() == 2; }, 5000ms));
}

TEST_F(TrayItemDBusIntegrationTest, TheMenuFollowsTheLanguageExceptTheOpenItem) {
    struct Row {
        const char* language;
        QStringList menu;
    };
    const Row rows[] = {
        {"es-ES",
         {QString::fromUtf8("Iniciar grabación"), QString(), "-", "Abrir Parlo Radoz", "-", "Salir"}},
        {"pt-BR", {QString::fromUtf8("Iniciar gravação"), QString(), "-", "Abrir Parlo Radoz", "-", "Sair"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        // Each row makes its own application, tray item and reader; all of them are destroyed at
        // the end of the iteration, before the next language is launched.
        auto app = launch(row.language);
        ASSERT_TRUE(app);
        const QString service = registeredItem();
        ASSERT_FALSE(service.isEmpty());
        TrayReader tray(desktop().bus->address(), service);
        EXPECT_EQ(labels(tray.menu()), row.menu);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
