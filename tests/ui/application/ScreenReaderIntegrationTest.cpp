// The real program with a screen reader's view of it: a private desktop whose accessibility bus
// runs, the program started as its entry point builds it with accessibility on, and every step
// done with the keyboard while the objects it focuses are read over the accessibility bus after
// each key, as a screen reader reads them.
#include "core/library/FileStore.h"
#include "support/AtSpiReader.h"
#include "support/FinishedSession.h"
#include "support/X11StandInWindow.h"

#include "PrivateDesktopTest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <map>
#include <sys/wait.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kShift = 0xffe1;
constexpr std::uint32_t kControl = 0xffe3;
constexpr std::uint32_t kSpace = 0x20;
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kDown = 0xff54;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kF10 = 0xffc7;
constexpr std::uint32_t kLetterF = 0x66;
constexpr std::uint32_t kLetterW = 0x77;
constexpr std::uint32_t kLetterQ = 0x71;
constexpr std::uint32_t kComma = 0x2c;
constexpr std::uint32_t kMenu = 0xff67;
constexpr std::uint32_t kBackSpace = 0xff08;
constexpr std::uint32_t kLetterX = 0x78;
constexpr std::uint32_t kAlt = 0xffe9;
constexpr std::uint32_t kLetterP = 0x70;
constexpr std::uint32_t kLetterB = 0x62;
constexpr std::uint32_t kLetterU = 0x75;
constexpr std::uint32_t kLetterD = 0x64;
constexpr std::uint32_t kLeftShift = 0xffe1;

// A stop mixes and converts what was recorded with ffmpeg and transcribes it; on a two-core machine
// busy with other work, the programs it starts have been seen to wait minutes for the processor.
constexpr std::chrono::milliseconds kStopWait{300000};

QString describe(const std::vector<test::AtSpiNode>& nodes) {
    QStringList parts;
    for (const auto& node : nodes) {
        parts << QStringLiteral("%1 \"%2\"").arg(node.role, node.name);
    }
    return parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", "));
}

// One event as the desktop's client library hands it to a screen reader, with what the reader reads
// of its object on arrival.
struct HeardEvent {
    QString type;
    int detail1 = 0;
    QString data;
    QString role;
    QString name;
    QString description;
    bool focused = false;
    bool selected = false;
    bool enabled = false;
    bool checked = false;
    std::optional<QString> text;
    bool inTree = true;
    QString parentRole;
    QString parentName;
    // The window a reader says the object is in: its ancestor just below the application.
    QString windowRole;
    QString windowName;
    // A notification's, or an activated alert's: the labels it holds, which a reader speaks with it.
    QStringList labels;
    // A key's: the program's windows the tree says are active as the key is delivered ("role|name").
    QStringList activeWindows;
    bool readable = true;

    bool is(const char* kind) const { return type.startsWith(QLatin1String(kind)); }
    bool focusGained() const { return is("object:state-changed:focused") && detail1 == 1; }
    std::string describe() const {
        return QStringLiteral("%1(%2, \"%3\") on %4 \"%5\" [%6] in %7 \"%8\"")
            .arg(type)
            .arg(detail1)
            .arg(data, role, name, description, parentRole, parentName)
            .toStdString();
    }
};

std::string describe(const std::vector<HeardEvent>& events) {
    std::string text;
    for (const auto& event : events) {
        text += "\n  " + event.describe();
    }
    return text.empty() ? "nothing" : text;
}

class ScreenReaderIntegrationTest : public test::PrivateDesktopTest {
protected:
    ScreenReaderIntegrationTest() : PrivateDesktopTest("vz-screen-reader") {}

    void SetUp() override {
        // The reader's connection needs an application object; made first, so that the desktop's
        // settings (an X display, not offscreen) are what the program inherits.
        test::testApplication();
        PrivateDesktopTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // A runtime folder of its own: the program's single-instance socket lives there.
        const fs::path runtime = home / "runtime";
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        set("XDG_RUNTIME_DIR", runtime.string());
        std::string error;
        accessibility = test::AccessibilityBus::start(bus->address(), error);
        ASSERT_TRUE(accessibility) << error;
        writeLibrary();
    }

    void TearDown() override {
        listener.reset();
        reader.reset();
        program.reset();
    }

    // A screen reader's event listener on the desktop's own client library, for the program
    // started by `launch`: from now on every event it hears is kept.
    void listen() {
        heardFile = home / "heard.jsonl";
        listener = startListener(heardFile, false);
        ASSERT_TRUE(listener);
    }

    // A listener writing to `file`; with `keys`, one that also takes every key as a reader does. Null, with
    // a failure, when it could not start.
    std::unique_ptr<test::ReadyLineChild> startListener(const fs::path& file, bool keys) {
        std::string error;
        std::vector<std::string> command{"/usr/bin/python3",
                                         VZ_TEST_FIXTURES_DIR "/screen-reader/event-listener.py",
                                         std::to_string(program->pid()), file.string()};
        if (keys) {
            command.emplace_back("--keys");
        }
        auto started = test::ReadyLineChild::start(command, {}, kDesktopWait, error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    // Everything the listener has heard so far, in order.
    std::vector<HeardEvent> heard() { return heardIn(heardFile); }

    // Everything a listener has written to `path` so far, in order.
    static std::vector<HeardEvent> heardIn(const fs::path& path) {
        std::vector<HeardEvent> events;
        QFile file(QString::fromStdString(path.string()));
        if (!file.open(QIODevice::ReadOnly)) {
            return events;
        }
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject json = QJsonDocument::fromJson(line).object();
            if (json.isEmpty()) {
                continue;
            }
            HeardEvent event;
            event.type = json.value(QStringLiteral("type")).toString();
            event.detail1 = json.value(QStringLiteral("detail1")).toInt();
            event.data = json.value(QStringLiteral("data")).toString();
            event.role = json.value(QStringLiteral("role")).toString();
            event.name = json.value(QStringLiteral("name")).toString();
            event.description = json.value(QStringLiteral("description")).toString();
            event.focused = json.value(QStringLiteral("focused")).toBool();
            event.selected = json.value(QStringLiteral("selected")).toBool();
            event.enabled = json.value(QStringLiteral("enabled")).toBool();
            event.checked = json.value(QStringLiteral("checked")).toBool();
            if (json.value(QStringLiteral("text")).isString()) {
                event.text = json.value(QStringLiteral("text")).toString();
            }
            event.inTree = json.value(QStringLiteral("inTree")).toBool(true);
            event.parentRole = json.value(QStringLiteral("parentRole")).toString();
            event.parentName = json.value(QStringLiteral("parentName")).toString();
            event.windowRole = json.value(QStringLiteral("windowRole")).toString();
            event.windowName = json.value(QStringLiteral("windowName")).toString();
            for (const QJsonValue& label : json.value(QStringLiteral("labels")).toArray()) {
                event.labels << label.toString();
            }
            for (const QJsonValue& active : json.value(QStringLiteral("activeWindows")).toArray()) {
                event.activeWindows << active.toString();
            }
            event.readable = !json.contains(QStringLiteral("error"));
            events.push_back(std::move(event));
        }
        return events;
    }

    // The events heard after the first `from`, as they stand now.
    std::vector<HeardEvent> heardSince(std::size_t from) {
        std::vector<HeardEvent> events = heard();
        events.erase(events.begin(),
                     events.begin() + static_cast<std::ptrdiff_t>(std::min(from, events.size())));
        return events;
    }

    // The events heard after the first `from`, once `done` holds for them (or the wait ran out).
    std::vector<HeardEvent> hearUntil(std::size_t from,
                                      const std::function<bool(const std::vector<HeardEvent>&)>& done,
                                      std::chrono::milliseconds limit = kDesktopWait) {
        std::vector<HeardEvent> events;
        test::waitUntil(
            [&] {
                events = heardSince(from);
                return done(events);
            },
            limit);
        return events;
    }

    // Three finished meetings, the newest with 45 seconds of audio, tags and topics.
    void writeLibrary() {
        auto store = FileStore::open(home / ".local/share/VuzadAdoze");
        ASSERT_TRUE(store);
        std::vector<RecordingSession> sessions;
        const char* titles[] = {"Budget review", "Hiring sync", "Roadmap"};
        const char* starts[] = {"2026-12-10T09:00:00Z", "2026-12-11T09:00:00Z", "2026-12-12T09:00:00Z"};
        for (int i = 0; i < 3; ++i) {
            const auto session = test::writeFinishedSession(**store, titles[i], starts[i], 45,
                                                            {i == 0 ? "finance" : "planning"});
            ASSERT_TRUE(session);
            sessions.push_back(*session);
        }
        ASSERT_TRUE((*store)->saveSessions(sessions));
    }

    // Starts the program with accessibility on, as Qt turns it on for a screen reader, and finds
    // it on the accessibility bus with its window active; in English unless `language` and `locale`
    // give the user's language, in which the record button reads `recordButton`.
    void launch(const char* language = nullptr, const char* locale = nullptr,
                const char* recordButton = "Start recording") {
        std::string error;
        std::map<std::string, std::string> environment{{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}};
        if (language != nullptr) {
            environment["LANGUAGE"] = language;
            environment["LANG"] = locale;
        }
        program = test::ReadyLineChild::spawn({VZ_APP_EXECUTABLE}, environment, error);
        ASSERT_TRUE(program) << error;
        reader = std::make_unique<test::AtSpiReader>(accessibility->address());
        ASSERT_TRUE(reader->isConnected());
        // A screen reader listens to everything the program says.
        EXPECT_TRUE(reader->listenTo(
            {QStringLiteral("object:"), QStringLiteral("window:"), QStringLiteral("focus:")}));
        const auto found = reader->application(program->pid(), kDesktopWait);
        ASSERT_TRUE(found) << "the program is on the accessibility bus";
        root = *found;
        ASSERT_NO_FATAL_FAILURE(activateWindow());
        ASSERT_TRUE(test::waitUntil(
            [&] { return findNamed(QStringLiteral("push button"), recordButton).has_value(); }, kDesktopWait))
            << "the record button is ready";
    }

    // The program's window, found and made active.
    void activateWindow() {
        ASSERT_TRUE(
            test::waitUntil([&] { return (window = probe->findClient("Parlo Radoz")) != 0; }, kDesktopWait));
        ASSERT_TRUE(test::waitUntil(
            [&] {
                probe->requestActivation(window);
                return probe->activeWindow() == window;
            },
            kDesktopWait));
    }

    bool alive() { return program && program->running(); }

    std::optional<test::AtSpiNode> findNamed(const QString& role, const char* name) {
        return reader->find(root, role,
                            [&](const QString& value) { return value == QString::fromUtf8(name); });
    }

    // What a screen reader takes as the focus: the innermost object that says it has it. A list
    // with the focus says so too while its current row is the focused object: one focus, not two.
    std::vector<test::AtSpiNode> focusedObjects() {
        std::vector<test::AtSpiNode> innermost;
        for (auto& node : reader->focused(root)) {
            if (!node.focusedBelow) {
                innermost.push_back(std::move(node));
            }
        }
        return innermost;
    }

    // Presses a key and waits until exactly one object has the focus and `settled` holds for it;
    // gives that object (empty when it never settled, or the program died).
    std::optional<test::AtSpiNode> press(std::vector<std::uint32_t> keys,
                                         const std::function<bool(const test::AtSpiNode&)>& settled,
                                         std::chrono::milliseconds limit = kDesktopWait) {
        EXPECT_TRUE(probe->pressKeys(keys));
        return awaitFocus(settled, limit);
    }

    std::optional<test::AtSpiNode> awaitFocus(const std::function<bool(const test::AtSpiNode&)>& settled,
                                              std::chrono::milliseconds limit = kDesktopWait) {
        std::optional<test::AtSpiNode> result;
        std::vector<test::AtSpiNode> last;
        test::waitUntil(
            [&] {
                if (!alive()) {
                    return true;
                }
                last = focusedObjects();
                if (last.size() == 1 && settled(last.front())) {
                    result = last.front();
                    return true;
                }
                return false;
            },
            limit);
        EXPECT_TRUE(alive()) << "the program died";
        EXPECT_TRUE(result) << "focused: " << describe(last).toStdString()
                            << "; shown: " << whatIsShown().toStdString();
        return result;
    }

    // Presses `keys` until the focus moves to an object with `role` whose name passes `named`.
    std::optional<test::AtSpiNode> moveFocusTo(std::vector<std::uint32_t> keys, const QString& role,
                                               const std::function<bool(const QString&)>& named) {
        for (int i = 0; i < 60 && alive(); ++i) {
            const std::optional<test::AtSpiNode> previous = current;
            current = press(keys, [&](const test::AtSpiNode& node) {
                return !previous || !(node.object == previous->object);
            });
            if (!current) {
                return std::nullopt;
            }
            if (current->role == role && named(current->name)) {
                return current;
            }
        }
        ADD_FAILURE() << "the focus never reached a " << role.toStdString();
        return std::nullopt;
    }

    std::optional<test::AtSpiNode> moveFocusTo(std::vector<std::uint32_t> keys, const QString& role,
                                               const char* name) {
        return moveFocusTo(keys, role,
                           [&](const QString& value) { return value == QString::fromUtf8(name); });
    }

    // Space on the focused record button stops the recording. The silent desktop gives no speech,
    // so an alert says so; Return dismisses it and the focus comes back to the button. The stop
    // converts and transcribes what was recorded, which a loaded two-core machine takes a while to.
    void stopWithSpace() {
        current = press({kSpace}, &stopEnded, kStopWait);
        ASSERT_TRUE(current) << "Space stopped the recording";
        if (current->name == QLatin1String("OK")) {
            current = press({kReturn}, [](const test::AtSpiNode& node) {
                return node.name == QLatin1String("Start recording");
            });
            ASSERT_TRUE(current) << "the focus came back to the record button";
        }
    }

    using Events = std::vector<HeardEvent>;

    // A moment reached from the keyboard, with what a screen reader must hear then.
    struct Moment {
        const char* what;
        std::function<void()> act;
        // Whether what was heard since the act began tells the moment; waited for.
        std::function<bool(const Events&)> told;
    };

    // The moments one after another in one session, each told before the next; an act that fails
    // ends the round.
    void expectTold(const std::vector<Moment>& moments) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(moment.what);
            const std::size_t before = heard().size();
            ASSERT_NO_FATAL_FAILURE(moment.act());
            const Events events = hearUntil(before, moment.told);
            EXPECT_TRUE(moment.told(events)) << "heard:" << describe(events);
        }
    }

    // Space on the focused button starts work that ends in an alert, which Return answers; so does it
    // any alert queued behind it. Leaves `current` on what has the focus once no alert has it.
    void pressForAlert() {
        current = press(
            {kSpace}, [](const test::AtSpiNode& node) { return node.name == QLatin1String("OK"); },
            kStopWait);
        ASSERT_TRUE(current) << "an alert came up";
        while (current && current->name == QLatin1String("OK") && alive()) {
            const test::AtSpiObject alert = current->object;
            current = press({kReturn}, [&](const test::AtSpiNode& node) { return !(node.object == alert); });
        }
        ASSERT_TRUE(current) << "the alert gave the keyboard back";
    }

    // The recording has started once the record button reads "Stop recording" and can be pressed:
    // until then it keeps the focus but refuses the key.
    static bool canStop(const test::AtSpiNode& node) {
        return node.name == QLatin1String("Stop recording") && node.has(test::AtSpiState::enabled);
    }

    // A stop is over once the record button can start a recording again, or the alert that nothing
    // was said has the focus. The button keeps the focus meanwhile, unavailable.
    static bool stopEnded(const test::AtSpiNode& node) {
        return (node.name == QLatin1String("Start recording") && node.has(test::AtSpiState::enabled)) ||
               node.name == QLatin1String("OK");
    }

    // Every object on screen with a name, to tell why a step went elsewhere.
    QString whatIsShown() {
        QStringList texts;
        for (const auto& node : reader->walk(root)) {
            if (node.has(test::AtSpiState::showing) && !node.name.isEmpty()) {
                texts << node.role + QLatin1Char(':') + node.name;
            }
        }
        return texts.join(QStringLiteral(" | "));
    }

    // What keeps `object` from having its one place between it and the application as a screen reader
    // reads it: each object's parent gives it back as its child at the index the object says it has
    // there. Empty when it has its place all the way up.
    QString misplacedOnTheBus(const test::AtSpiObject& object) {
        test::AtSpiObject at = object;
        for (int depth = 0; depth < 64 && !(at == root); ++depth) {
            const QString what = QStringLiteral("%1 \"%2\"").arg(reader->role(at), reader->name(at));
            const std::optional<test::AtSpiObject> parent = reader->parent(at);
            const std::optional<int> index = reader->indexInParent(at);
            if (!parent || !index) {
                return what + QStringLiteral(" has no parent");
            }
            if (*index < 0 || reader->childAtIndex(*parent, *index) != at) {
                return QStringLiteral("%1 is at %2 in its parent %3 \"%4\"")
                    .arg(what)
                    .arg(*index)
                    .arg(reader->role(*parent), reader->name(*parent));
            }
            at = *parent;
        }
        return at == root ? QString() : QStringLiteral("no application above");
    }

    // The open menu's focused item is reached from the application, as a screen reader walks the
    // tree, and it and the menu have their place in the tree up to the application.
    void expectOpenMenuWhole() {
        std::optional<test::AtSpiNode> item;
        test::waitUntil([&] {
            for (test::AtSpiNode& node : reader->focused(root)) {
                // The item of the open menu, not the menu bar's item that holds the menu.
                if (node.role == QLatin1String("menu item") && !node.focusedBelow) {
                    item = std::move(node);
                    return true;
                }
            }
            return false;
        });
        ASSERT_TRUE(item) << "no focused menu item under the application; shown: "
                          << whatIsShown().toStdString();
        EXPECT_EQ(misplacedOnTheBus(item->object).toStdString(), "");
    }

    static bool isSessionRow(const test::AtSpiNode& node) {
        return node.role == QLatin1String("list item") && isSessionRowName(node.name);
    }

    static bool isSessionRowName(const QString& name) {
        return name.startsWith(QLatin1String("Roadmap,")) || name.startsWith(QLatin1String("Hiring sync,")) ||
               name.startsWith(QLatin1String("Budget review,")) ||
               name.startsWith(QLatin1String("Recording "));
    }

    test::X11Probe::Window settingsWindow() { return probe->findClient("Parlo Radoz Settings"); }

    std::unique_ptr<test::AccessibilityBus> accessibility;
    std::unique_ptr<test::ReadyLineChild> program;
    std::unique_ptr<test::AtSpiReader> reader;
    std::unique_ptr<test::ReadyLineChild> listener;
    fs::path heardFile;
    test::AtSpiObject root;
    test::X11Probe::Window window = 0;
    std::optional<test::AtSpiNode> current;
};

// One round of what a screen-reader user does in a first session; the program must live through
// every one (the walk once killed it one time in two).
class ScreenReaderRoundTest : public ScreenReaderIntegrationTest,
                              public ::testing::WithParamInterface<int> {};

TEST_P(ScreenReaderRoundTest, TheKeyboardWalkLeavesTheProgramRunning) {
    ASSERT_NO_FATAL_FAILURE(launch());

    // Round the whole window with Tab, reading what has the focus after each press.
    std::vector<test::AtSpiNode> seen;
    for (int i = 0; i < 80 && alive(); ++i) {
        const auto previous = current;
        current = press({kTab}, [&](const test::AtSpiNode& node) {
            return !previous || !(node.object == previous->object);
        });
        ASSERT_TRUE(current);
        if (!seen.empty() && current->object == seen.front().object) {
            break;
        }
        seen.push_back(*current);
    }
    EXPECT_GE(seen.size(), 15u) << describe(seen).toStdString();

    // The search field, then back a few controls.
    current = press({kControl, kLetterF}, [](const test::AtSpiNode& node) {
        return node.role == QLatin1String("text") && node.name == QLatin1String("Search recordings");
    });
    ASSERT_TRUE(current);
    for (int i = 0; i < 3; ++i) {
        const auto previous = current;
        current = press({kShift, kTab},
                        [&](const test::AtSpiNode& node) { return !(node.object == previous->object); });
        ASSERT_TRUE(current);
    }

    // A recording started and stopped with Space.
    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Start recording"));
    current = press({kSpace}, &canStop);
    ASSERT_TRUE(current) << "Space started a recording";
    ASSERT_NO_FATAL_FAILURE(stopWithSpace());

    // A session chosen with the arrows and deleted from its menu.
    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("list item"), [](const QString& name) {
        return name.startsWith(QLatin1String("Roadmap,")) || name.startsWith(QLatin1String("Recording "));
    }));
    const auto previousRow = current;
    current = press({kDown}, [&](const test::AtSpiNode& node) {
        return isSessionRow(node) && !(node.object == previousRow->object);
    });
    ASSERT_TRUE(current) << "Down chose the next session";
    const QString deleted = current->name;
    // The menu is a popup, which the tree leaves out; it opens on its one item while the row stays the
    // focused object under it, and the keys reach it in the order they were pressed.
    ASSERT_TRUE(probe->pressKeys({kShift, kF10}));
    current = press({kReturn},
                    [](const test::AtSpiNode& node) { return node.role == QLatin1String("push button"); });
    ASSERT_TRUE(current) << "the question came up";
    if (current->name != QLatin1String("Delete Recording")) {
        ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Delete Recording"));
    }
    probe->pressKeys({kSpace});
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return !alive() || !reader->find(root, QStringLiteral("list item"),
                                             [&](const QString& name) { return name == deleted; });
        },
        kDesktopWait))
        << "the session is gone: " << deleted.toStdString();

    // Settings opened and closed from the keyboard.
    ASSERT_TRUE(probe->pressKeys({kControl, kComma}));
    EXPECT_TRUE(test::waitUntil([&] { return settingsWindow() != 0 || !alive(); }, kDesktopWait));
    EXPECT_TRUE(
        test::waitUntil([&] { return probe->activeWindow() == settingsWindow() || !alive(); }, kDesktopWait));
    ASSERT_TRUE(probe->pressKeys({kEscape}));
    EXPECT_TRUE(test::waitUntil([&] { return settingsWindow() == 0 || !alive(); }, kDesktopWait));
    EXPECT_TRUE(alive()) << "the program lives through the round";

    // Quit from the keyboard once the main window has the keyboard again: the program ends cleanly.
    ASSERT_TRUE(test::waitUntil([&] { return probe->activeWindow() == window; }, kDesktopWait));
    ASSERT_TRUE(probe->pressKeys({kControl, kLetterQ}));
    // Quitting joins the program's background work, which a loaded machine takes a while to end.
    const std::optional<int> status = program->waitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status) << "Ctrl+Q ended the program";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

INSTANTIATE_TEST_SUITE_P(Rounds, ScreenReaderRoundTest, ::testing::Range(0, 10));

// A screen reader that fills its cache all the time, while the program starts, records and stops:
// child counts, then every child by its index and one past the end, as the layout changes under it
// (scroll bars show and hide as the window's first layouts settle and as a recording starts). The
// program lives through every round, and a stop started with Space keeps the focus on the record
// button until the stop is done.
class ScreenReaderCacheRoundTest : public ScreenReaderIntegrationTest,
                                   public ::testing::WithParamInterface<int> {};

TEST_P(ScreenReaderCacheRoundTest, ReadingTheTreeWhileTheLayoutChangesLeavesTheProgramRunning) {
    std::string error;
    // A second reader in a process of its own, on the desktop's own client library, reads on its own
    // schedule the whole time, as a screen reader beside the program does.
    const auto desktopReader = test::ReadyLineChild::spawn(
        {"/usr/bin/python3", VZ_TEST_FIXTURES_DIR "/screen-reader/tree-reader.py"}, {}, error);
    ASSERT_TRUE(desktopReader) << error;
    program =
        test::ReadyLineChild::spawn({VZ_APP_EXECUTABLE}, {{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}, error);
    ASSERT_TRUE(program) << error;
    reader = std::make_unique<test::AtSpiReader>(accessibility->address());
    ASSERT_TRUE(reader->isConnected());
    const auto found = reader->application(program->pid(), kDesktopWait);
    ASSERT_TRUE(found) << "the program is on the accessibility bus";
    root = *found;

    // From the first moment the program is on the bus until its record button is there.
    int reads = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            reads += reader->probe(root);
            return !alive() || findNamed(QStringLiteral("push button"), "Start recording").has_value();
        },
        kDesktopWait));
    ASSERT_TRUE(alive()) << "the program died while it started, after " << reads << " reads";
    ASSERT_NO_FATAL_FAILURE(activateWindow());

    // A click starts a recording; the tree is read while the recording starts and runs.
    const auto record = findNamed(QStringLiteral("push button"), "Start recording");
    ASSERT_TRUE(record);
    const auto where = reader->extents(record->object);
    ASSERT_TRUE(where && !where->isEmpty());
    ASSERT_TRUE(probe->click(where->center().x(), where->center().y()));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            reader->probe(root);
            return !alive() || findNamed(QStringLiteral("push button"), "Stop recording").has_value();
        },
        kDesktopWait));
    ASSERT_TRUE(alive()) << "the program died while a recording started";
    for (int i = 0; i < 3; ++i) {
        reader->probe(root);
    }
    current = awaitFocus(&canStop);
    ASSERT_TRUE(current) << "the click left the focus on the record button";
    const test::AtSpiObject button = current->object;

    // Space stops it. Until the stop is done the focus stays on the button; then the button starts
    // recordings again, or the alert that nothing was said has the focus. (While the alert's window
    // takes over from the main window, for a moment no object has the focus.)
    ASSERT_TRUE(probe->pressKeys({kSpace}));
    QStringList elsewhere;
    const bool stopped = test::waitUntil(
        [&] {
            reader->probe(root);
            if (!alive()) {
                return true;
            }
            const auto focused = focusedObjects();
            if (focused.empty()) {
                return false;
            }
            if (focused.size() == 1 && stopEnded(focused.front())) {
                return true;
            }
            if (focused.size() != 1 || !(focused.front().object == button)) {
                elsewhere << describe(focused);
            }
            return false;
        },
        kStopWait);
    ASSERT_TRUE(alive()) << "the program died while the recording stopped";
    EXPECT_TRUE(stopped) << "the stop ended";
    EXPECT_TRUE(elsewhere.isEmpty()) << "the focus left the record button during the stop: "
                                     << elsewhere.join(QStringLiteral("; ")).toStdString();
    for (int i = 0; i < 3; ++i) {
        reader->probe(root);
    }
    EXPECT_TRUE(alive());
    EXPECT_TRUE(desktopReader->running()) << "the desktop's reader ran to the end";
}

INSTANTIATE_TEST_SUITE_P(Rounds, ScreenReaderCacheRoundTest, ::testing::Range(0, 10));

// The painted controls tell a screen reader what a sighted user sees.
TEST_F(ScreenReaderIntegrationTest, ControlsTellTheirStateNameAndValue) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto state = [&](const char* role, const char* name) {
        const auto node = findNamed(QString::fromLatin1(role), name);
        EXPECT_TRUE(node) << role << " " << name;
        return node.value_or(test::AtSpiNode{});
    };

    // The chosen chip and the open tab.
    EXPECT_TRUE(state("radio button", "All").has(test::AtSpiState::checked));
    EXPECT_FALSE(state("radio button", "planning").has(test::AtSpiState::checked));
    EXPECT_TRUE(state("page tab", "Memo").has(test::AtSpiState::checked));
    EXPECT_TRUE(state("page tab", "Memo").has(test::AtSpiState::selected));
    EXPECT_FALSE(state("page tab", "Details").has(test::AtSpiState::checked));

    // The input picker: a combo box named by its device, labelled "Input".
    const auto picker = reader->find(root, QStringLiteral("combo box"), [](const QString&) { return true; });
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->name.isEmpty());
    const auto labels = reader->related(picker->object, test::AtSpiRelation::labelledBy);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(reader->name(labels.front()), QStringLiteral("Input"));

    // The memo's topic chips are in the tree, under their section's name.
    const auto topics = findNamed(QStringLiteral("list"), "Topics");
    ASSERT_TRUE(topics);
    const auto chips = reader->children(topics->object);
    ASSERT_EQ(chips.size(), 1u);
    EXPECT_EQ(reader->name(chips.front()), QStringLiteral("planning"));
    EXPECT_EQ(reader->role(chips.front()), QStringLiteral("list item"));

    // The waveform slider tells the position as a time.
    const auto slider = findNamed(QStringLiteral("slider"), "Audio waveform");
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->description, QStringLiteral("00:00:00 of 00:00:45"));
    EXPECT_EQ(reader->currentValue(slider->object), 0.0);
    EXPECT_NEAR(reader->maximumValue(slider->object).value_or(0), 45, 0.1);

    // Another chip, then the other tab, chosen from the keyboard. Tab enters the chips on the chosen
    // one, Right moves on and chooses, and the next Tab leaves the chips.
    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("radio button"), "All"));
    EXPECT_TRUE(current->has(test::AtSpiState::checked));
    current = press({kRight}, [](const test::AtSpiNode& node) {
        return node.name == QLatin1String("finance") && node.has(test::AtSpiState::checked);
    });
    ASSERT_TRUE(current);
    current = press({kRight}, [](const test::AtSpiNode& node) {
        return node.name == QLatin1String("planning") && node.has(test::AtSpiState::checked);
    });
    ASSERT_TRUE(current);
    EXPECT_FALSE(state("radio button", "All").has(test::AtSpiState::checked));
    EXPECT_FALSE(state("radio button", "finance").has(test::AtSpiState::checked));
    const auto chip = current;
    current = press({kTab}, [&](const test::AtSpiNode& node) { return !(node.object == chip->object); });
    ASSERT_TRUE(current);
    EXPECT_NE(current->role, QStringLiteral("radio button")) << current->name.toStdString();
    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("page tab"), "Memo"));
    current = press({kRight}, [](const test::AtSpiNode& node) {
        return node.name == QLatin1String("Details") && node.has(test::AtSpiState::checked);
    });
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->has(test::AtSpiState::selected));
    EXPECT_FALSE(state("page tab", "Memo").has(test::AtSpiState::checked));
    EXPECT_FALSE(state("page tab", "Memo").has(test::AtSpiState::selected));
    EXPECT_TRUE(alive());
}

// The last object a screen reader was told has the focus, among `events`.
const HeardEvent* lastFocus(const std::vector<HeardEvent>& events) {
    const auto found = std::find_if(events.rbegin(), events.rend(), [](const HeardEvent& event) {
        return event.focusGained() && event.readable;
    });
    return found == events.rend() ? nullptr : &*found;
}

// The library's search field, as events name it.
bool isSearchField(const HeardEvent& event) {
    return event.role == QLatin1String("text") && event.name == QLatin1String("Search recordings");
}

// A notification that showed, which a screen reader speaks wherever the keyboard is, when one of
// them passes `wanted`.
bool announced(const std::vector<HeardEvent>& events, const std::function<bool(const HeardEvent&)>& wanted) {
    return std::any_of(events.begin(), events.end(), [&](const HeardEvent& event) {
        return event.is("object:state-changed:showing") && event.detail1 == 1 &&
               event.role == QLatin1String("notification") && wanted(event);
    });
}

// A picker's list opened on an item that `named` accepts, checked as `checked` says: the item is the
// last focus a screen reader was told of.
std::function<bool(const std::vector<HeardEvent>&)> listOpenedOn(std::function<bool(const QString&)> named,
                                                                 bool checked) {
    return [named = std::move(named), checked](const std::vector<HeardEvent>& events) {
        const HeardEvent* focus = lastFocus(events);
        return focus != nullptr && focus->role == QLatin1String("menu item") && focus->focused &&
               named(focus->name) && focus->checked == checked;
    };
}

std::function<bool(const std::vector<HeardEvent>&)> listOpenedOn(const char* name, bool checked) {
    return listOpenedOn([name = QString::fromUtf8(name)](const QString& value) { return value == name; },
                        checked);
}

// The picker that had the list took the keyboard back: the last focus a screen reader was told of is
// the picker, telling `value` as its choice.
std::function<bool(const std::vector<HeardEvent>&)> pickerToldWith(std::function<QString()> value) {
    return [value = std::move(value)](const std::vector<HeardEvent>& events) {
        const HeardEvent* focus = lastFocus(events);
        return focus != nullptr && focus->role == QLatin1String("combo box") && focus->name == value() &&
               focus->text == focus->name;
    };
}

// The moments that leave a screen-reader user guessing unless they are told, reached from the
// keyboard, or from a later launch of the program, one after another in one session, each with what
// the desktop's own client library must hear then: the events a screen reader speaks from, in the
// order it acts on them.
TEST_F(ScreenReaderIntegrationTest, TheMomentsThatMatterAreTold) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());

    const auto lastFocusIsRowOf = [](const Events& events, const char* list) {
        const HeardEvent* focus = lastFocus(events);
        return focus != nullptr && focus->role == QLatin1String("list item") &&
               focus->parentRole == QLatin1String("list") && focus->parentName == QLatin1String(list);
    };
    // A later launch of the program, started as this one was, that hands over to it and ends; `meanwhile`
    // runs while it waits for this one's answer.
    const auto handOver = [&](std::map<std::string, std::string> extra,
                              const std::function<void()>& meanwhile) {
        extra.emplace("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        std::string error;
        const auto later = test::ReadyLineChild::spawn({VZ_APP_EXECUTABLE}, extra, error);
        ASSERT_TRUE(later) << error;
        ASSERT_NO_FATAL_FAILURE(meanwhile());
        const std::optional<int> status = later->waitForExit(kDesktopWait);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "the later launch handed over";
    };
    // What had the keyboard when a later launch asked for the window, and another program's window.
    std::optional<test::AtSpiNode> keyboardAt;
    std::unique_ptr<test::X11StandInWindow> other;
    // A second listener, which takes the keys too, for the return to a waiting alert.
    const fs::path keysFile = home / "keys.jsonl";
    std::unique_ptr<test::ReadyLineChild> keyListener;
    // The main window told active, then what had the keyboard told focused in it again.
    const auto toldBack = [&](const Events& events) {
        const auto activated = std::find_if(events.begin(), events.end(), [](const HeardEvent& event) {
            return event.is("window:activate") && event.role == QLatin1String("frame") &&
                   event.name == QLatin1String("Parlo Radoz");
        });
        return keyboardAt && activated != events.end() &&
               std::any_of(activated, events.end(), [&](const HeardEvent& event) {
                   return event.focusGained() && event.readable && event.role == keyboardAt->role &&
                          event.name == keyboardAt->name && event.windowName == QLatin1String("Parlo Radoz");
               });
    };
    const auto isPicker = [](const test::AtSpiNode& node) { return node.role == QLatin1String("combo box"); };
    const auto escapeToPicker = [&] {
        current = press({kEscape}, isPicker);
        ASSERT_TRUE(current) << "the list closed, leaving the keyboard on the picker";
    };
    const auto pickerValue = [&] { return current ? current->name : QString(); };
    const std::vector<Moment> moments = {
        {"a text field is spoken on its first visit: its focus comes before any move of its caret",
         [&] { ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("text"), "Search recordings")); },
         [&](const Events& events) {
             const auto focus = std::find_if(events.begin(), events.end(), [&](const HeardEvent& event) {
                 return isSearchField(event) && event.focusGained();
             });
             return focus != events.end() &&
                    std::none_of(events.begin(), focus, [&](const HeardEvent& event) {
                        return isSearchField(event) && event.is("object:text-caret-moved");
                    });
         }},
        {"entering the library lands on its current recording",
         [&] { ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("list item"), &isSessionRowName)); },
         [&](const Events& events) { return lastFocusIsRowOf(events, "Recordings"); }},
        {"the input picker tells the chosen input as its value",
         [&] {
             ASSERT_TRUE(
                 moveFocusTo({kTab}, QStringLiteral("combo box"), [](const QString&) { return true; }));
         },
         [&](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && focus->role == QLatin1String("combo box") && !focus->name.isEmpty() &&
                    focus->text == focus->name;
         }},
        {"Space on the input picker opens its list on the chosen input, checked, which is told as the focus",
         [&] { ASSERT_TRUE(probe->pressKeys({kSpace})); }, listOpenedOn("System Default", true)},
        {"Escape gives the keyboard back to the picker, which is told again",
         [&] { ASSERT_NO_FATAL_FAILURE(escapeToPicker()); }, pickerToldWith(pickerValue)},
        {"Alt+Down opens the list on the chosen input too",
         [&] {
             ASSERT_TRUE(probe->pressKeys({kAlt, kDown}));
         },
         listOpenedOn("System Default", true)},
        {"and Escape gives the picker back again", [&] { ASSERT_NO_FATAL_FAILURE(escapeToPicker()); },
         pickerToldWith(pickerValue)},
        {"a transcript search that matches nothing is told once, however much more is typed, while the "
         "keyboard stays in the field",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("text"), "Search transcript"));
             // "xq" is in no line of the transcript; typed, then taken back.
             for (const std::uint32_t letter : {kLetterX, kLetterQ}) {
                 ASSERT_TRUE(probe->pressKeys({letter}));
             }
             ASSERT_TRUE(test::waitUntil([&] { return reader->text(current->object) == QLatin1String("xq"); },
                                         kDesktopWait));
             for (int i = 0; i < 2; ++i) {
                 ASSERT_TRUE(probe->pressKeys({kBackSpace}));
             }
         },
         [&](const Events& events) {
             const auto isTranscriptField = [](const HeardEvent& event) {
                 return event.role == QLatin1String("text") &&
                        event.name == QLatin1String("Search transcript");
             };
             // The field's changes are heard in the order they were made: once both letters are heard
             // taken back, whatever typing them told has been heard too.
             const auto deletes = std::count_if(events.begin(), events.end(), [&](const HeardEvent& event) {
                 return event.is("object:text-changed:delete") && isTranscriptField(event);
             });
             const auto notices = std::count_if(events.begin(), events.end(), [](const HeardEvent& event) {
                 return event.is("object:state-changed:showing") && event.detail1 == 1 &&
                        event.role == QLatin1String("notification") &&
                        event.name == QLatin1String("No transcript segments match this search.") &&
                        event.description.isEmpty() && event.labels.isEmpty();
             });
             const HeardEvent* focus = lastFocus(events);
             return deletes >= 2 && notices == 1 && (focus == nullptr || isTranscriptField(*focus));
         }},
        {"a click on another recording, from the transcript search, gives the list the keyboard on its row "
         "without telling anything in the detail pane on the way",
         [&] {
             const auto row = reader->find(root, QStringLiteral("list item"), [](const QString& name) {
                 return name.startsWith(QLatin1String("Hiring sync,"));
             });
             ASSERT_TRUE(row);
             const auto where = reader->extents(row->object);
             ASSERT_TRUE(where && !where->isEmpty());
             ASSERT_TRUE(probe->click(where->center().x(), where->center().y()));
             current = awaitFocus([](const test::AtSpiNode& node) {
                 return node.name.startsWith(QLatin1String("Hiring sync,"));
             });
             ASSERT_TRUE(current);
         },
         [&](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return lastFocusIsRowOf(events, "Recordings") &&
                    focus->name.startsWith(QLatin1String("Hiring sync,")) &&
                    std::all_of(events.begin(), events.end(), [](const HeardEvent& event) {
                        return !event.focusGained() || !event.readable ||
                               (event.role == QLatin1String("list item") &&
                                event.parentName == QLatin1String("Recordings"));
                    });
         }},
        {"entering the transcript lands on its current line",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("list item"),
                                     [](const QString& name) { return !isSessionRowName(name); }));
         },
         [&](const Events& events) { return lastFocusIsRowOf(events, "Transcript"); }},
        {"a start is spoken at once: the capture card's status line tells it",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Start recording"));
             current = press({kSpace}, &canStop);
             ASSERT_TRUE(current) << "Space started a recording";
         },
         [&](const Events& events) {
             return announced(events,
                              [](const HeardEvent& line) { return line.name == QLatin1String("Recording"); });
         }},
        {"a stop is spoken at once, and the record button that kept the focus tells the status too",
         [&] { ASSERT_NO_FATAL_FAILURE(stopWithSpace()); },
         [&](const Events& events) {
             // The line tells the stop as it begins (what it says then is read a moment later, when
             // the stop may be over) and the end of it.
             return announced(events, [](const HeardEvent&) { return true; }) &&
                    announced(events,
                              [](const HeardEvent& line) {
                                  return line.name == QLatin1String("Ready to record");
                              }) &&
                    reader->description(current->object) == QLatin1String("Ready to record");
         }},
        {"a later launch brings the window back from behind another program's: the window is told, then "
         "the control that has the keyboard",
         [&] {
             keyboardAt = current;
             other = std::make_unique<test::X11StandInWindow>("other-program", QRect(0, 0, 400, 300));
             ASSERT_TRUE(test::waitUntil(
                 [&] {
                     other->activate();
                     return probe->activeWindow() == other->id();
                 },
                 kDesktopWait));
             const std::size_t from = heard().size();
             const auto left = [](const Events& events) {
                 return std::any_of(events.begin(), events.end(), [](const HeardEvent& event) {
                     return event.is("window:deactivate") && event.name == QLatin1String("Parlo Radoz");
                 });
             };
             ASSERT_TRUE(left(hearUntil(from, left))) << "the window was told left";
             ASSERT_NO_FATAL_FAILURE(handOver({}, [] {}));
         },
         toldBack},
        {"a later launch that said this one was not responding hands over once it answers: told the same",
         [&] {
             keyboardAt = current;
             ASSERT_EQ(::kill(program->pid(), SIGSTOP), 0);
             ASSERT_TRUE(test::waitUntil([&] { return program->stopped(); }));
             ASSERT_NO_FATAL_FAILURE(handOver({{"VZ_NOT_ANSWERING_AFTER_MS", "1000"}}, [&] {
                 ASSERT_TRUE(test::waitUntil(
                     [&] {
                         const auto alert = probe->findClient("Parlo Radoz Is Not Responding");
                         return alert != 0 && probe->activeWindow() == alert;
                     },
                     kDesktopWait))
                     << "the later launch's alert has the keyboard";
                 ASSERT_EQ(::kill(program->pid(), SIGCONT), 0);
             }));
         },
         toldBack},
        {"an alert that waited while the user was in another program is read whole when the window switcher "
         "brings the user back, Alt let go before Tab: the alert is told active with its message, then its "
         "button",
         [&] {
             current = press({kSpace}, &canStop);
             ASSERT_TRUE(current) << "Space started a recording";
             // Capturing, not still starting: a start that fails is told in the window, not by an alert.
             // Two seconds or more on its clock, in its first minute: a slow poll may never see one second
             // in particular. (The library's recordings are all longer than a minute.)
             ASSERT_TRUE(test::waitUntil(
                 [&] {
                     const auto walked = reader->walk(root);
                     return std::any_of(walked.begin(), walked.end(), [](const auto& node) {
                         const QString& name = node.name;
                         return node.role == QLatin1String("label") && name.size() == 8 &&
                                name.startsWith(QLatin1String("00:00:")) && name.at(6).isDigit() &&
                                name.at(7).isDigit() && name.mid(6).toInt() >= 2;
                     });
                 },
                 kDesktopWait))
                 << "the recording runs; shown: " << whatIsShown().toStdString();
             const std::size_t from = heard().size();
             ASSERT_TRUE(test::waitUntil(
                 [&] {
                     other->activate();
                     return probe->activeWindow() == other->id();
                 },
                 kDesktopWait));
             const auto left = [](const Events& events) {
                 return std::any_of(events.begin(), events.end(), [](const HeardEvent& event) {
                     return event.is("window:deactivate") && event.name == QLatin1String("Parlo Radoz");
                 });
             };
             ASSERT_TRUE(left(hearUntil(from, left))) << "the window was told left";
             // The recording fails while the user is away: its alert waits above the window.
             sound->kill();
             ASSERT_TRUE(test::waitUntil([&] { return reader->children(root).size() == 2; }, kDesktopWait))
                 << "the alert came beside the main window";
             ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
             ASSERT_EQ(probe->activeWindow(), other->id()) << "the other program kept the keyboard";
             keyListener = startListener(keysFile, true);
             ASSERT_TRUE(keyListener);
             // Alt+Tab with Alt let go first, as a quick hand does: the switcher acts on Alt's release and
             // the Tab's release goes to the window it brought forward.
             ASSERT_TRUE(probe->holdKey(kAlt));
             ASSERT_TRUE(probe->holdKey(kTab));
             ASSERT_TRUE(probe->syncWithWindowManager(kDesktopWait));
             ASSERT_TRUE(probe->letGoKey(kAlt));
             ASSERT_TRUE(test::waitUntil([&] {
                 const auto active = probe->activeWindow();
                 return active != 0 && active != other->id() && active != window;
             })) << "the switcher brought the alert forward";
             ASSERT_TRUE(probe->letGoKey(kTab));
             // A key of the user's in the alert: every key delivered before it has been delivered.
             ASSERT_TRUE(probe->pressKeys({kLeftShift}));
             ASSERT_TRUE(test::waitUntil([&] {
                 const Events keys = heardIn(keysFile);
                 return std::any_of(keys.begin(), keys.end(), [&](const HeardEvent& key) {
                     return key.is("keyboard:release") && key.detail1 == probe->keycode(kLeftShift);
                 });
             })) << "the user's key in the alert was delivered";
         },
         [&](const Events& events) {
             const auto activated = std::find_if(events.begin(), events.end(), [](const HeardEvent& event) {
                 return event.is("window:activate") && event.role == QLatin1String("alert") &&
                        event.labels.contains(QStringLiteral(
                            "The recording stopped: the connection to the sound server was lost."));
             });
             return activated != events.end() &&
                    std::any_of(activated, events.end(), [](const HeardEvent& event) {
                        return event.focusGained() && event.role == QLatin1String("push button") &&
                               event.name == QLatin1String("OK") &&
                               event.windowRole == QLatin1String("alert");
                    });
         }},
    };

    ASSERT_NO_FATAL_FAILURE(expectTold(moments));

    // A reader handles a key at once, ahead of the events in its queue, and takes the window the tree then
    // says is active for the one the user is in: a key handed to it once the alert is active, before the
    // user's own, would have it skip the alert's activation as old news and read the button alone.
    const Events keys = heardIn(keysFile);
    const auto userKey = std::find_if(keys.begin(), keys.end(), [&](const HeardEvent& key) {
        return key.is("keyboard:press") && key.detail1 == probe->keycode(kLeftShift);
    });
    for (auto key = keys.begin(); key != userKey; ++key) {
        EXPECT_FALSE(key->activeWindows.contains(QStringLiteral("alert|Parlo Radoz")))
            << "the switch's " << key->type.toStdString() << " of key code " << key->detail1 << " ("
            << key->data.toStdString() << ") was handed to the reader with the alert active";
    }

    // No unnamed wrapper between a control and its window is a layered pane a reader names on the
    // way, and every event came from an object the reader finds in the tree.
    for (const auto& node : reader->walk(root)) {
        EXPECT_NE(node.role, QStringLiteral("layered pane")) << node.name.toStdString();
    }
    Events outside;
    for (const HeardEvent& event : heard()) {
        if (event.readable && !event.inTree) {
            outside.push_back(event);
        }
    }
    EXPECT_TRUE(outside.empty()) << "events from objects outside the tree:" << describe(outside);
    EXPECT_TRUE(alive());
}

// Without a sound server the record button brings up the permission guide: a screen reader hears
// it appear, with what it asks for, and its close button gives the keyboard back to the record button.
TEST_F(ScreenReaderIntegrationTest, ThePermissionGuideIsHeardAndGivesTheKeyboardBack) {
    sound->kill();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());
    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Start recording"));

    const std::size_t before = heard().size();
    ASSERT_TRUE(probe->pressKeys({kSpace}));
    const auto appeared = [](const std::vector<HeardEvent>& events) {
        return std::any_of(events.begin(), events.end(), [](const HeardEvent& event) {
            return event.is("object:state-changed:showing") && event.detail1 == 1 &&
                   event.role == QLatin1String("notification") &&
                   event.name == QLatin1String("Permissions") &&
                   event.description.contains(QLatin1String("sound server"));
        });
    };
    const auto events = hearUntil(before, appeared);
    EXPECT_TRUE(appeared(events)) << "heard:" << describe(events);

    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Close"));
    current = press(
        {kSpace}, [](const test::AtSpiNode& node) { return node.name == QLatin1String("Start recording"); });
    EXPECT_TRUE(current) << "closing the guide gave the keyboard back to the record button";
    EXPECT_TRUE(alive());
}

// A screen reader hears what appears once, and after what takes the keyboard away for a while the
// keyboard is where the user left it: one session of the real program without a sound server (the
// record button brings up the permission guide) and without a memo tool (Process and Retry Memo end
// in an alert), with what the desktop's own client library hears at each moment.
TEST_F(ScreenReaderIntegrationTest, WhatAppearsIsToldOnceAndTheKeyboardComesBack) {
    sound->kill();
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());

    const auto lastFocusIs = [](const Events& events, const char* name) {
        const HeardEvent* focus = lastFocus(events);
        return focus != nullptr && focus->role == QLatin1String("push button") &&
               focus->name == QLatin1String(name) && focus->enabled;
    };
    const auto isGuide = [](const HeardEvent& event) {
        return event.is("object:state-changed:showing") && event.detail1 == 1 &&
               event.role == QLatin1String("notification") && event.name == QLatin1String("Permissions") &&
               event.description.contains(QLatin1String("sound server"));
    };
    // A reader speaks a notification that holds other objects again on the way to any of them.
    QString deleted;
    const auto noNotificationHoldsAnything = [&] {
        const std::vector<test::AtSpiNode> nodes = reader->walk(root);
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
            if (nodes[i].role == QLatin1String("notification") && nodes[i + 1].depth > nodes[i].depth) {
                return false;
            }
        }
        return true;
    };
    const std::vector<Moment> moments = {
        {"the permission guide is told as it appears: its title and what it asks once each, none of its "
         "labels besides",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Start recording"));
             ASSERT_TRUE(probe->pressKeys({kSpace}));
         },
         [&](const Events& events) {
             const auto guide = std::find_if(events.begin(), events.end(), isGuide);
             if (guide == events.end() || !guide->labels.isEmpty()) {
                 return false;
             }
             int asked = 0;
             for (const HeardEvent& event : events) {
                 if (event.is("object:state-changed:showing") && event.detail1 == 1 &&
                     event.role == QLatin1String("notification")) {
                     for (const QString& text : QStringList{event.name, event.description} + event.labels) {
                         asked += static_cast<int>(text.count(guide->description));
                     }
                 }
             }
             return asked == 1;
         }},
        {"Tab into the guide reads the control it lands on, which no notification holds",
         [&] { ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Close")); },
         [&](const Events& events) { return lastFocusIs(events, "Close") && noNotificationHoldsAnything(); }},
        {"after the alert that Retry Memo ends in, the keyboard is back on Retry Memo",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Retry Memo"));
             ASSERT_NO_FATAL_FAILURE(pressForAlert());
         },
         [&](const Events& events) { return lastFocusIs(events, "Retry Memo"); }},
        {"after the alert that Process ends in, the keyboard is back on Process",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Process"));
             ASSERT_NO_FATAL_FAILURE(pressForAlert());
         },
         [&](const Events& events) { return lastFocusIs(events, "Process"); }},
        {"a text field's caret moves are heard after a popup menu over it closes",
         [&] {
             current = press({kControl, kLetterF}, [](const test::AtSpiNode& node) {
                 return node.role == QLatin1String("text") && node.name == QLatin1String("Search recordings");
             });
             ASSERT_TRUE(current);
             // Text to undo: an item of the field's menu that can take the focus. The bridge holds
             // each key until the accessibility registry has seen it, while the Menu key's popup
             // comes straight from the display connection, so a Menu pressed before the letter is
             // in the field opens a menu of disabled items and the letter then goes to the menu.
             ASSERT_TRUE(probe->pressKeys({kLetterX}));
             ASSERT_TRUE(test::waitUntil([&] { return reader->text(current->object) == QStringLiteral("x"); },
                                         kDesktopWait))
                 << "the letter is in the field";
             // The menu shows, then an item of it takes the focus.
             const std::size_t from = heard().size();
             const auto heardOf = [&](const std::function<bool(const HeardEvent&)>& wanted) {
                 const auto heardIt = [&](const Events& events) {
                     return std::any_of(events.begin(), events.end(), wanted);
                 };
                 return heardIt(hearUntil(from, heardIt));
             };
             ASSERT_TRUE(probe->pressKeys({kMenu}));
             ASSERT_TRUE(heardOf([](const HeardEvent& event) {
                 return event.is("object:state-changed:showing") && event.detail1 == 1 &&
                        event.role == QLatin1String("popup menu");
             })) << "the field's menu came up";
             ASSERT_TRUE(probe->pressKeys({kDown}));
             ASSERT_TRUE(heardOf([](const HeardEvent& event) {
                 return event.focusGained() && event.role == QLatin1String("menu item");
             })) << "an item of the field's menu has the focus";
             current = press({kEscape}, [](const test::AtSpiNode& node) {
                 return node.name == QLatin1String("Search recordings");
             });
             ASSERT_TRUE(current) << "the menu closed, leaving the keyboard in the field";
             ASSERT_TRUE(probe->pressKeys({kBackSpace}));
         },
         [&](const Events& events) {
             const auto closed = std::find_if(events.rbegin(), events.rend(), [](const HeardEvent& event) {
                 return event.role == QLatin1String("menu item") || event.role == QLatin1String("popup menu");
             });
             return std::any_of(events.rbegin(), closed, [&](const HeardEvent& event) {
                 return isSearchField(event) && event.is("object:text-caret-moved");
             });
         }},
        {"a guide that leaves on its own with the keyboard in it hands the keyboard to the nearest control "
         "of its pane (the memo tool's guide after it), not to the window's first",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Close"));
             std::string error;
             ASSERT_TRUE(sound->restart(error)) << error;
         },
         [&](const Events& events) {
             return lastFocusIs(events, "Learn more") &&
                    !findNamed(QStringLiteral("notification"), "Permissions");
         }},
        {"a session deleted from its row's menu leaves the keyboard on a row",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("list item"), &isSessionRowName));
             deleted = current->name;
             const std::size_t from = heard().size();
             ASSERT_TRUE(probe->pressKeys({kMenu}));
             const auto itemFocused = [](const Events& events) {
                 const HeardEvent* focus = lastFocus(events);
                 return focus != nullptr && focus->role == QLatin1String("menu item") &&
                        focus->name == QLatin1String("Delete Recording");
             };
             ASSERT_TRUE(itemFocused(hearUntil(from, itemFocused))) << "the row's menu opened on its item";
             current = press({kReturn}, [](const test::AtSpiNode& node) {
                 return node.role == QLatin1String("push button");
             });
             ASSERT_TRUE(current) << "the question came up";
             if (current->name != QLatin1String("Delete Recording")) {
                 ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Delete Recording"));
             }
             current = press({kSpace}, &isSessionRow);
             ASSERT_TRUE(current) << "the keyboard went to a row";
         },
         [&](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && focus->role == QLatin1String("list item") &&
                    isSessionRowName(focus->name) && focus->name != deleted &&
                    !reader->find(root, QStringLiteral("list item"),
                                  [&](const QString& name) { return name == deleted; });
         }},
        {"after the confirmed delete, Alt+P opens the application menu on its first item",
         [&] {
             ASSERT_TRUE(probe->pressKeys({kAlt, kLetterP}));
         },
         [&](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && focus->role == QLatin1String("menu item") &&
                    focus->name == QLatin1String("About Parlo Radoz");
         }},
    };
    ASSERT_NO_FATAL_FAILURE(expectTold(moments));
    EXPECT_TRUE(alive());
}

// Every recording deleted one after another, each confirmed in its question: after each, Alt+P opens
// the application menu and it stays open for the next key, since nothing gives the keyboard back to the
// list under it. The list emptied by the last delete, and later by a search that finds nothing, tells
// its placeholder's title wherever the keyboard went.
TEST_F(ScreenReaderIntegrationTest, ConfirmedDeletesLeaveTheMenuKeyWorkingAndAnEmptiedListIsTold) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());

    // The title alone: a description after it would be spoken as if the keyboard had moved on.
    const auto isNotice = [](const char* title) {
        return [title](const HeardEvent& event) {
            return event.is("object:state-changed:showing") && event.detail1 == 1 &&
                   event.role == QLatin1String("notification") && event.name == QLatin1String(title) &&
                   event.description.isEmpty() && event.labels.isEmpty();
        };
    };
    const auto outOfMenus = [](const test::AtSpiNode& node) {
        return node.role != QLatin1String("menu item") && node.role != QLatin1String("menu") &&
               node.role != QLatin1String("menu bar");
    };
    const auto deleteFromRowMenu = [&] {
        const std::size_t from = heard().size();
        ASSERT_TRUE(probe->pressKeys({kMenu}));
        const auto itemFocused = [](const Events& events) {
            const HeardEvent* focus = lastFocus(events);
            return focus != nullptr && focus->role == QLatin1String("menu item") &&
                   focus->name == QLatin1String("Delete Recording");
        };
        ASSERT_TRUE(itemFocused(hearUntil(from, itemFocused))) << "the row's menu opened on its item";
        current = press(
            {kReturn}, [](const test::AtSpiNode& node) { return node.role == QLatin1String("push button"); });
        ASSERT_TRUE(current) << "the question came up";
        if (current->name != QLatin1String("Delete Recording")) {
            ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("push button"), "Delete Recording"));
        }
        const test::AtSpiObject question = current->object;
        current = press({kSpace}, [&](const test::AtSpiNode& node) { return !(node.object == question); });
        ASSERT_TRUE(current) << "the question went";
    };

    // A search that finds nothing is told while the keyboard stays in the field, and so is the list
    // that comes back.
    current = press({kControl, kLetterF}, [](const test::AtSpiNode& node) {
        return node.role == QLatin1String("text") && node.name == QLatin1String("Search recordings");
    });
    ASSERT_TRUE(current);
    {
        const std::size_t before = heard().size();
        // "xq" is in no title, tag or transcript of the library.
        for (const std::uint32_t letter : {kLetterX, kLetterQ}) {
            ASSERT_TRUE(probe->pressKeys({letter}));
        }
        const Events events = hearUntil(before, [&](const Events& all) {
            return std::any_of(all.begin(), all.end(), isNotice("No results"));
        });
        EXPECT_TRUE(std::any_of(events.begin(), events.end(), isNotice("No results")))
            << "the search that found nothing was told; heard:" << describe(events);
        const HeardEvent* focus = lastFocus(events);
        EXPECT_TRUE(focus == nullptr || isSearchField(*focus)) << "the keyboard stayed in the field";
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(probe->pressKeys({kBackSpace}));
        }
        ASSERT_TRUE(
            test::waitUntil([&] { return reader->text(current->object) == QString(); }, kDesktopWait));
    }

    ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("list item"), &isSessionRowName));
    for (int left = 2; left >= 0; --left) {
        SCOPED_TRACE(testing::Message() << left << " recordings left");
        const std::size_t before = heard().size();
        ASSERT_NO_FATAL_FAILURE(deleteFromRowMenu());
        // At once, as a user who knows the program presses it. What a reader follows is the focus it
        // is told of: each key's last.
        const auto keyTells = [&](std::vector<std::uint32_t> keys, const char* what,
                                  const std::function<bool(const HeardEvent&)>& wanted) {
            const std::size_t from = heard().size();
            ASSERT_TRUE(probe->pressKeys(keys));
            const auto told = [&](const Events& events) {
                const HeardEvent* focus = lastFocus(events);
                return focus != nullptr && wanted(*focus);
            };
            const Events events = hearUntil(from, told);
            ASSERT_TRUE(told(events)) << what << "; heard:" << describe(events);
        };
        const auto isItem = [](const HeardEvent& event) { return event.role == QLatin1String("menu item"); };
        ASSERT_NO_FATAL_FAILURE(
            keyTells({kAlt, kLetterP}, "Alt+P opened the application menu on its first item",
                     [&](const HeardEvent& event) {
                         return isItem(event) && event.name == QLatin1String("About Parlo Radoz");
                     }));
        ASSERT_NO_FATAL_FAILURE(
            keyTells({kDown}, "the menu stayed open for the next key", [&](const HeardEvent& event) {
                return isItem(event) && event.parentRole == QLatin1String("popup menu") &&
                       event.name != QLatin1String("About Parlo Radoz");
            }));
        // Out of the menu, then out of the menu bar.
        ASSERT_NO_FATAL_FAILURE(keyTells({kEscape}, "Escape closed the menu", [&](const HeardEvent& event) {
            return event.parentRole != QLatin1String("popup menu");
        }));
        current = press({kEscape}, outOfMenus);
        ASSERT_TRUE(current) << "Escape left the menu bar";
        if (left > 0) {
            ASSERT_TRUE(isSessionRow(*current))
                << "the keyboard is back on a row, not on " << current->name.toStdString()
                << "; heard:" << describe(heardSince(before));
        } else {
            const Events events = hearUntil(before, [&](const Events& all) {
                return std::any_of(all.begin(), all.end(), isNotice("No recordings yet"));
            });
            EXPECT_TRUE(std::any_of(events.begin(), events.end(), isNotice("No recordings yet")))
                << "the emptied library was told; heard:" << describe(events);
        }
    }

    EXPECT_TRUE(alive());
}

// A click on the record button gives it the focus, as a click on a button does here, so Space stops
// what the click started.
TEST_F(ScreenReaderIntegrationTest, SpaceStopsARecordingStartedWithAClick) {
    ASSERT_NO_FATAL_FAILURE(launch());
    const auto record = findNamed(QStringLiteral("push button"), "Start recording");
    ASSERT_TRUE(record);
    const auto where = reader->extents(record->object);
    ASSERT_TRUE(where && !where->isEmpty());
    ASSERT_TRUE(probe->click(where->center().x(), where->center().y()));
    current = awaitFocus(&canStop);
    ASSERT_TRUE(current) << "the click started a recording and left the focus on its button";
    ASSERT_NO_FATAL_FAILURE(stopWithSpace());
    EXPECT_TRUE(alive());
}

// Settings is a window to a screen reader; its choice rows say which one is chosen, and its pickers
// are labelled by their captions. Their lists open from the keyboard on the choice, told, and give
// the picker back, told with the choice made.
TEST_F(ScreenReaderIntegrationTest, SettingsTellsItsChoicesAndNamesItsPickers) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());
    ASSERT_TRUE(probe->pressKeys({kControl, kComma}));
    std::optional<test::AtSpiObject> settings;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const auto& child : reader->children(root)) {
                if (reader->name(child) == QLatin1String("Parlo Radoz Settings")) {
                    settings = child;
                }
            }
            return settings.has_value();
        },
        kDesktopWait));
    EXPECT_EQ(reader->role(*settings), reader->role(reader->children(root).front()))
        << "Settings is a window as the main window is";
    EXPECT_NE(reader->role(*settings), QStringLiteral("filler"));

    int rows = 0;
    int checked = 0;
    QStringList labels;
    for (const auto& node : reader->walk(*settings)) {
        if (node.role == QLatin1String("radio button")) {
            ++rows;
            checked += node.has(test::AtSpiState::checked) ? 1 : 0;
        }
        for (const auto& label : reader->related(node.object, test::AtSpiRelation::labelledBy)) {
            labels << reader->name(label);
        }
        if (node.role == QLatin1String("combo box")) {
            // A reader takes a combo box's value from its text: the chosen entry.
            EXPECT_EQ(reader->text(node.object), node.name) << node.name.toStdString();
        }
    }
    EXPECT_GE(rows, 5) << "three capture modes and two memo tools";
    EXPECT_EQ(checked, 2) << "one capture mode and one memo tool are chosen";
    EXPECT_TRUE(labels.contains(QStringLiteral("Microphone input")))
        << labels.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Memo model"))) << labels.join(QLatin1Char(',')).toStdString();

    // Settings opens with the keyboard on Microphone input.
    const auto isPicker = [](const test::AtSpiNode& node) { return node.role == QLatin1String("combo box"); };
    current = awaitFocus(isPicker);
    ASSERT_TRUE(current);
    const auto escapeToPicker = [&] {
        current = press({kEscape}, isPicker);
        ASSERT_TRUE(current) << "the list closed, leaving the keyboard on the picker";
    };
    const auto pickerValue = [&] { return current ? current->name : QString(); };
    QString chosen;
    const std::vector<Moment> moments = {
        {"Return on Microphone input opens its list on the chosen input, checked, told as the focus",
         [&] { ASSERT_TRUE(probe->pressKeys({kReturn})); }, listOpenedOn("System Default", true)},
        {"Escape gives the keyboard back to the picker, which is told again",
         [&] { ASSERT_NO_FATAL_FAILURE(escapeToPicker()); }, pickerToldWith(pickerValue)},
        {"Space opens the list again", [&] { ASSERT_TRUE(probe->pressKeys({kSpace})); },
         listOpenedOn("System Default", true)},
        {"Down walks it to the next input", [&] { ASSERT_TRUE(probe->pressKeys({kDown})); },
         listOpenedOn(
             [](const QString& name) { return !name.isEmpty() && name != QLatin1String("System Default"); },
             false)},
        {"Return chooses that input: the picker is told again, with it as its choice",
         [&] {
             const Events events = heard();
             const HeardEvent* item = lastFocus(events);
             ASSERT_TRUE(item);
             chosen = item->name;
             current = press({kReturn}, [&](const test::AtSpiNode& node) {
                 return isPicker(node) && node.name == chosen;
             });
             ASSERT_TRUE(current) << "the choice is the picker's";
         },
         pickerToldWith([&] { return chosen; })},
        {"Alt+Down on Memo model, where no model is chosen, opens its list on its first item",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("combo box"),
                                     [&](const QString& name) { return name != chosen; }));
             ASSERT_TRUE(probe->pressKeys({kAlt, kDown}));
         },
         listOpenedOn([](const QString& name) { return !name.isEmpty(); }, false)},
        {"Escape gives the model picker back, told", [&] { ASSERT_NO_FATAL_FAILURE(escapeToPicker()); },
         pickerToldWith(pickerValue)},
    };
    ASSERT_NO_FATAL_FAILURE(expectTold(moments));
    EXPECT_TRUE(alive());
}

TEST_F(ScreenReaderIntegrationTest, EscapeAndControlWCloseSettings) {
    ASSERT_NO_FATAL_FAILURE(launch());
    for (const std::vector<std::uint32_t>& close :
         {std::vector<std::uint32_t>{kEscape}, std::vector<std::uint32_t>{kControl, kLetterW}}) {
        SCOPED_TRACE(close.size() == 1 ? "Escape" : "Ctrl+W");
        ASSERT_TRUE(probe->pressKeys({kControl, kComma}));
        ASSERT_TRUE(test::waitUntil([&] { return settingsWindow() != 0; }, kDesktopWait))
            << "Ctrl+, opened Settings";
        ASSERT_TRUE(test::waitUntil([&] { return probe->activeWindow() == settingsWindow(); }, kDesktopWait));
        ASSERT_TRUE(probe->pressKeys(close));
        EXPECT_TRUE(test::waitUntil([&] { return settingsWindow() == 0; }, kDesktopWait))
            << "Settings closed";
        ASSERT_TRUE(test::waitUntil([&] { return probe->activeWindow() == window; }, kDesktopWait));
    }
    EXPECT_TRUE(alive());
}

// A context menu opened from the keyboard is told as it opens, by the focus of its first item (named
// without its shortcut), and Escape gives the keyboard back to where the menu was opened, which a
// screen reader hears again: on a row of Recordings and in Search recordings, with the menu key and
// with Shift+F10. A field's text is one run of attributes, which a reader reads whole.
TEST_F(ScreenReaderIntegrationTest, AMenuOpenedFromTheKeyboardIsToldAndGivesTheKeyboardBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());

    const auto isMenu = [](const HeardEvent& event) {
        return event.role == QLatin1String("menu item") || event.role == QLatin1String("popup menu");
    };
    // An item of the menu took the focus, named as `wanted` says, and nothing took it after.
    const auto itemFocused = [](const std::function<bool(const QString&)>& wanted) {
        return [wanted](const Events& events) {
            const HeardEvent* focus = lastFocus(events);
            return focus != nullptr && focus->role == QLatin1String("menu item") &&
                   !focus->name.contains(QLatin1Char('\t')) && wanted(focus->name);
        };
    };
    // After the menu's last event, the focus went back to an object that `isPlace` accepts.
    const auto cameBack = [isMenu](const std::function<bool(const HeardEvent&)>& isPlace) {
        return [isMenu, isPlace](const Events& events) {
            const auto menu = std::find_if(events.rbegin(), events.rend(), isMenu);
            return menu != events.rend() && std::any_of(events.rbegin(), menu, [&](const HeardEvent& event) {
                       return event.focusGained() && isPlace(event);
                   });
        };
    };
    const auto isRow = [](const HeardEvent& event) {
        return event.role == QLatin1String("list item") && isSessionRowName(event.name) &&
               event.parentName == QLatin1String("Recordings");
    };
    const auto escapeTo = [&](const std::function<bool(const test::AtSpiNode&)>& place) {
        current = press({kEscape}, place);
        ASSERT_TRUE(current) << "the menu closed, leaving the keyboard where it was opened";
    };
    const auto isField = [](const test::AtSpiNode& node) {
        return node.role == QLatin1String("text") && node.name == QLatin1String("Search recordings");
    };
    const auto anyName = [](const QString& name) { return !name.isEmpty(); };
    const auto undo = [](const QString& name) { return name == QLatin1String("Undo"); };

    const std::vector<Moment> moments = {
        {"the menu key on a row of Recordings opens the row's menu on its first item",
         [&] {
             ASSERT_TRUE(moveFocusTo({kTab}, QStringLiteral("list item"), &isSessionRowName));
             ASSERT_TRUE(probe->pressKeys({kMenu}));
         },
         itemFocused(anyName)},
        {"the row's menu has its place in the tree, and Escape gives the keyboard back to the row, which "
         "is heard again",
         [&] {
             ASSERT_NO_FATAL_FAILURE(expectOpenMenuWhole());
             ASSERT_NO_FATAL_FAILURE(escapeTo(&isSessionRow));
         },
         cameBack(isRow)},
        {"the menu key in Search recordings opens the field's menu on Undo, named without its shortcut",
         [&] {
             current = press({kControl, kLetterF}, isField);
             ASSERT_TRUE(current);
             // Typed quickly, each key as it comes; the menu key waits for the text (see the popup step
             // of WhatAppearsIsToldOnceAndTheKeyboardComesBack).
             for (const std::uint32_t letter : {kLetterB, kLetterU, kLetterD}) {
                 ASSERT_TRUE(probe->pressKeys({letter}));
             }
             ASSERT_TRUE(test::waitUntil(
                 [&] { return reader->text(current->object) == QStringLiteral("bud"); }, kDesktopWait))
                 << "the letters are in the field";
             ASSERT_TRUE(probe->pressKeys({kMenu}));
         },
         itemFocused(undo)},
        {"the field's menu has its place in the tree, and Escape gives the keyboard back to the field, "
         "which is heard again",
         [&] {
             ASSERT_NO_FATAL_FAILURE(expectOpenMenuWhole());
             ASSERT_NO_FATAL_FAILURE(escapeTo(isField));
         },
         cameBack(&isSearchField)},
        {"Shift+F10 in the field opens the same menu",
         [&] {
             ASSERT_TRUE(probe->pressKeys({kShift, kF10}));
         },
         itemFocused(undo)},
        {"and Escape closes it again", [&] { ASSERT_NO_FATAL_FAILURE(escapeTo(isField)); },
         cameBack(&isSearchField)},
    };
    ASSERT_NO_FATAL_FAILURE(expectTold(moments));

    // A reader that reads the field run by run reads all of it, from wherever it starts.
    for (const int offset : {0, 1, 2, 3}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(reader->attributeRun(current->object, offset), std::make_pair(0, 3));
    }
    EXPECT_EQ(reader->text(current->object), QStringLiteral("bud"));
    EXPECT_TRUE(alive());
}

// A menu item a screen reader is told of, named `name` without its shortcut, and said to be in the
// main window: a reader that finds no window above it takes the main window's next activation for
// the menu's end.
bool isItemInMainWindow(const HeardEvent& event, const QString& name) {
    return event.focusGained() && event.readable && event.role == QLatin1String("menu item") &&
           event.name == name && event.windowRole == QLatin1String("frame") &&
           event.windowName == QLatin1String("Parlo Radoz");
}

// Whether the main window was told activated among `events`.
bool mainWindowActivated(const std::vector<HeardEvent>& events) {
    return std::any_of(events.begin(), events.end(), [](const HeardEvent& event) {
        return event.is("window:activate") && event.name == QLatin1String("Parlo Radoz");
    });
}

// The menu key in an empty text field opens the field's menu, where nothing can be chosen, on its
// first item, dimmed: a screen reader is told of it, the keys walk the menu as any menu, and Escape
// gives the keyboard back to the field, which is heard again. Nothing tells the main window
// activated while the menu opens, is walked or closes: the menu is in the main window.
TEST_F(ScreenReaderIntegrationTest, AMenuWithNothingToChooseIsToldInItsWindow) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());

    const auto isField = [](const test::AtSpiNode& node) {
        return node.role == QLatin1String("text") && node.name == QLatin1String("Search recordings");
    };
    const auto lastItemIs = [](const char* name, bool enabled) {
        return [name, enabled](const Events& events) {
            const HeardEvent* focus = lastFocus(events);
            return focus != nullptr && isItemInMainWindow(*focus, QString::fromUtf8(name)) &&
                   focus->enabled == enabled;
        };
    };
    std::size_t menuOpened = 0;
    const std::vector<Moment> moments = {
        {"the menu key in the empty Search recordings opens its menu on Undo, dimmed",
         [&] {
             current = press({kControl, kLetterF}, isField);
             ASSERT_TRUE(current);
             ASSERT_EQ(reader->text(current->object), QString()) << "the field is empty";
             menuOpened = heard().size();
             ASSERT_TRUE(probe->pressKeys({kMenu}));
         },
         lastItemIs("Undo", false)},
        {"Down moves on to Redo, dimmed", [&] { ASSERT_TRUE(probe->pressKeys({kDown})); },
         lastItemIs("Redo", false)},
        {"Tab moves on as Down does, to Cut", [&] { ASSERT_TRUE(probe->pressKeys({kTab})); },
         lastItemIs("Cut", false)},
        {"Escape closes the menu and gives the keyboard back to the field, which is heard again",
         [&] {
             current = press({kEscape}, isField);
             ASSERT_TRUE(current) << "the menu closed, leaving the keyboard in the field";
         },
         [&](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && isSearchField(*focus);
         }},
    };
    ASSERT_NO_FATAL_FAILURE(expectTold(moments));

    // The field's focus told again came after anything the menu's opening and closing sent.
    const Events sinceMenu = heardSince(menuOpened);
    EXPECT_FALSE(mainWindowActivated(sinceMenu)) << "heard:" << describe(sinceMenu);
    EXPECT_TRUE(alive());
}

// With the interface in Spanish, Qt's own texts are too: the edit menu of a field with text opens on
// "Deshacer", named without its shortcut, in the main window, and Escape gives the field back.
TEST_F(ScreenReaderIntegrationTest, TheEditMenuSpeaksTheInterfacesLanguage) {
    ASSERT_NO_FATAL_FAILURE(launch("es", "es_ES.UTF-8", "Iniciar grabación"));
    ASSERT_NO_FATAL_FAILURE(listen());

    const auto isField = [](const test::AtSpiNode& node) {
        return node.role == QLatin1String("text") && node.name == QStringLiteral("Buscar grabaciones");
    };
    std::size_t menuOpened = 0;
    const std::vector<Moment> moments = {
        {"the menu key in Buscar grabaciones opens the field's menu on Deshacer",
         [&] {
             current = press({kControl, kLetterF}, isField);
             ASSERT_TRUE(current);
             // The menu key waits for the text (see the popup step of
             // WhatAppearsIsToldOnceAndTheKeyboardComesBack).
             for (const std::uint32_t letter : {kLetterB, kLetterU, kLetterD}) {
                 ASSERT_TRUE(probe->pressKeys({letter}));
             }
             ASSERT_TRUE(test::waitUntil(
                 [&] { return reader->text(current->object) == QStringLiteral("bud"); }, kDesktopWait))
                 << "the letters are in the field";
             menuOpened = heard().size();
             ASSERT_TRUE(probe->pressKeys({kMenu}));
         },
         [](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && isItemInMainWindow(*focus, QStringLiteral("Deshacer")) &&
                    focus->enabled;
         }},
        {"Escape gives the keyboard back to the field, which is heard again",
         [&] {
             current = press({kEscape}, isField);
             ASSERT_TRUE(current) << "the menu closed, leaving the keyboard in the field";
         },
         [](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && focus->role == QLatin1String("text") &&
                    focus->name == QStringLiteral("Buscar grabaciones");
         }},
    };
    ASSERT_NO_FATAL_FAILURE(expectTold(moments));
    const Events sinceMenu = heardSince(menuOpened);
    EXPECT_FALSE(mainWindowActivated(sinceMenu)) << "heard:" << describe(sinceMenu);
    EXPECT_TRUE(alive());
}

// A quick tap of Alt closes the application menu opened with Alt+P, as it closes any menu, while the
// late press of the Alt that began Alt+P, which the accessibility bridge holds back, does not.
TEST_F(ScreenReaderIntegrationTest, AQuickAltTapClosesTheApplicationMenu) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_NO_FATAL_FAILURE(listen());
    const auto menuShowing = [](int showing) {
        return [showing](const Events& events) {
            return std::any_of(events.begin(), events.end(), [&](const HeardEvent& event) {
                return event.is("object:state-changed:showing") && event.detail1 == showing &&
                       event.role == QLatin1String("popup menu");
            });
        };
    };
    const std::vector<Moment> moments = {
        {"Alt+P opens the application menu on its first item",
         [&] {
             ASSERT_TRUE(probe->pressKeys({kAlt, kLetterP}));
         },
         [](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && isItemInMainWindow(*focus, QStringLiteral("About Parlo Radoz"));
         }},
        {"the menu is still open once the keys of Alt+P have all arrived: Down moves in it",
         [&] { ASSERT_TRUE(probe->pressKeys({kDown})); },
         [&](const Events& events) {
             const HeardEvent* focus = lastFocus(events);
             return focus != nullptr && focus->role == QLatin1String("menu item") &&
                    focus->name != QLatin1String("About Parlo Radoz") && !menuShowing(0)(events);
         }},
        {"the menu has its place in the tree, and a quick tap of Alt closes it",
         [&] {
             ASSERT_NO_FATAL_FAILURE(expectOpenMenuWhole());
             ASSERT_TRUE(probe->pressKeys({kAlt}));
         },
         menuShowing(0)},
    };
    ASSERT_NO_FATAL_FAILURE(expectTold(moments));
    EXPECT_TRUE(alive());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
