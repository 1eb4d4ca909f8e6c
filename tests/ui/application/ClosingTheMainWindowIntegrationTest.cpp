// The whole application on a private X display with a window manager, a private session bus and a
// private sound server, its main window closed as the desktop closes it. Without a tray the window
// must wait in the taskbar (iconic, still managed) with the recording running, and come back when
// the taskbar activates it; with a tray it leaves the screen, and it comes back to the taskbar
// when the tray goes away.
#include "app/model/AppModel.h"
#include "platform/speech/SpeechModelStore.h"
#include "PrivateDesktopTest.h"
#include "ProgramAsBuilt.h"
#include "support/HeadlessSoundServer.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/StandInTrayHost.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/TinyWhisperModel.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"
#include "ui/shell/VuzadAdozeApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::ScopedEnvironmentVariable;
using Window = test::X11Probe::Window;

// A loaded two-core machine can take seconds to map a window or reconnect to a server.
constexpr std::chrono::milliseconds kWait{20000};

constexpr std::uint32_t kWithdrawnState = 0;
constexpr std::uint32_t kNormalState = 1;
constexpr std::uint32_t kIconicState = 3;

// Counts the closes that reach a widget from the window system.
class CloseCounter : public QObject {
public:
    explicit CloseCounter(QWidget& widget) : QObject(&widget) { widget.installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && event->spontaneous()) {
            ++m_count;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

class ClosingTheMainWindowIntegrationTest : public test::PrivateDesktopTest {
protected:
    ClosingTheMainWindowIntegrationTest() : PrivateDesktopTest("vz-closing-app") {}

    void TearDown() override {
        if (app != nullptr && app->model().recording().recordingSessionID()) {
            app->model().recording().stopRecording();
            EXPECT_TRUE(test::waitUntil(
                [&] { return !app->model().recording().recordingSessionID() && !app->model().isBusy(); },
                std::chrono::minutes(2)));
            app->model().flushSessionSaves();
        }
        app = nullptr;
        program.reset();
    }

    void launch() {
        program = std::make_unique<test::ProgramAsBuilt>();
        app = &program->app();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow(), static_cast<int>(kWait.count())));
        ASSERT_TRUE(test::waitUntil([&] { return app->appearanceHookRuns() >= 1; }, kWait));
        closes = new CloseCounter(*app->mainWindow());
    }

    Window mainWindowId() const { return static_cast<Window>(app->mainWindow()->winId()); }

    void startRecording() {
        AppModel& model = app->model();
        auto* record = recordButtonReady(*app);
        ASSERT_NE(record, nullptr) << "the record button can record";
        QTest::mouseClick(record, Qt::LeftButton);
        ASSERT_TRUE(
            test::waitUntil([&] { return model.recording().recordingSessionID().has_value(); }, kWait))
            << model.bannerMessage().value_or(QStringLiteral("no banner")).toStdString();
        recording = *model.recording().recordingSessionID();
    }

    // The recording started last is still the one running, and its clock goes on.
    void expectRecordingRuns() {
        AppModel& model = app->model();
        ASSERT_TRUE(recording);
        ASSERT_EQ(model.recording().recordingSessionID(), recording) << "the recording ended";
        const double before = model.recording().recordingElapsed();
        EXPECT_TRUE(
            test::waitUntil([&] { return model.recording().recordingElapsed() >= before + 1; }, kWait))
            << "the recording's clock stopped at " << before;
        EXPECT_EQ(model.recording().recordingSessionID(), recording);
        EXPECT_FALSE(model.recording().isStoppingRecording());
    }

    // In the taskbar: iconic, managed, hidden; Qt sees it shown and minimised.
    bool waitsInTheTaskbar() {
        const Window id = mainWindowId();
        return probe->wmState(id) == kIconicState && probe->hasState(id, "_NET_WM_STATE_HIDDEN") &&
               probe->findClient("Parlo Radoz") == id && app->mainWindow()->isVisible() &&
               app->mainWindow()->isMinimized();
    }

    bool isOnScreen() {
        const Window id = mainWindowId();
        return probe->wmState(id) == kNormalState && !probe->hasState(id, "_NET_WM_STATE_HIDDEN") &&
               app->mainWindow()->isVisible() && !app->mainWindow()->isMinimized();
    }

    // Closed into the tray: withdrawn, no longer a client of the window manager.
    bool isWithdrawn() {
        return probe->wmState(mainWindowId()) == kWithdrawnState && probe->findClient("Parlo Radoz") == 0 &&
               !app->mainWindow()->isVisible();
    }

    // Activated from the taskbar: back on screen and holding the keyboard.
    void activateFromTheTaskbar() {
        probe->requestActivation(mainWindowId());
        EXPECT_TRUE(test::waitUntil([&] { return isOnScreen(); }, kWait))
            << "WM_STATE " << probe->wmState(mainWindowId());
        EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == mainWindowId(); }, kWait));
    }

    std::unique_ptr<test::ProgramAsBuilt> program;
    VuzadAdozeApp* app = nullptr;
    CloseCounter* closes = nullptr;
    std::optional<Uuid> recording;
};

TEST_F(ClosingTheMainWindowIntegrationTest, WithoutATrayAClosedWindowWaitsInTheTaskbar) {
    launch();
    ASSERT_EQ(app->statusBarController(), nullptr) << "no tray host on this desktop";

    struct Row {
        const char* name;
        bool recording;
        bool minimisedFirst;
        void (test::X11Probe::*close)(Window);
    };
    const Row rows[] = {
        {"title bar, idle", false, false, &test::X11Probe::sendDeleteWindow},
        {"taskbar, idle", false, false, &test::X11Probe::requestClose},
        {"title bar, recording", true, false, &test::X11Probe::sendDeleteWindow},
        {"taskbar, recording", true, false, &test::X11Probe::requestClose},
        {"title bar while minimised, recording", true, true, &test::X11Probe::sendDeleteWindow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.recording && !recording) {
            startRecording();
            if (HasFatalFailure()) {
                return;
            }
        }
        ASSERT_TRUE(test::waitUntil([&] { return isOnScreen(); }, kWait));
        if (row.minimisedFirst) {
            probe->iconify(mainWindowId());
            ASSERT_TRUE(test::waitUntil([&] { return waitsInTheTaskbar(); }, kWait));
        }
        const int closesBefore = closes->count();
        (probe.get()->*row.close)(mainWindowId());
        ASSERT_TRUE(test::waitUntil([&] { return closes->count() > closesBefore; }, kWait))
            << "the close reaches the window";
        settleTheWindowManager();
        EXPECT_TRUE(test::waitUntil([&] { return waitsInTheTaskbar(); }, kWait))
            << "WM_STATE " << probe->wmState(mainWindowId()) << ", visible "
            << app->mainWindow()->isVisible();
        EXPECT_FALSE(isWithdrawn());
        if (row.recording) {
            expectRecordingRuns();
        }

        activateFromTheTaskbar();
        if (row.recording) {
            expectRecordingRuns();
        }
    }
}

TEST_F(ClosingTheMainWindowIntegrationTest, WithoutATrayQuitStillEndsTheProgram) {
    launch();
    ASSERT_EQ(app->statusBarController(), nullptr);
    QAction* quit = nullptr;
    for (QAction* action : app->mainWindow()->menuBar()->actions().first()->menu()->actions()) {
        if (action->text() == QStringLiteral("Quit")) {
            quit = action;
        }
    }
    ASSERT_NE(quit, nullptr);
    // Quitting closes every window first and gives up if one refuses: the main window must not.
    // Quitting does anything only inside the program's own event loop.
    constexpr int kGaveUp = 1;
    QTimer::singleShot(kWait, qApp, [] { QCoreApplication::exit(kGaveUp); });
    QTimer::singleShot(0, quit, &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0) << "the program went on running";
}

TEST_F(ClosingTheMainWindowIntegrationTest, WithATrayAClosedWindowLeavesAndComesBackWhenTheTrayGoes) {
    // Hidden from the taskbar as well while the tray is there: the taskbar entry must come back
    // with the window when the tray goes.
    {
        QSettings settings(QString::fromStdString((home / ".config/VuzadAdoze/VuzadAdoze.ini").string()),
                           QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(VuzadAdozeApp::kHideDockIconKey), true);
    }
    auto host = std::make_unique<test::StandInTrayHost>(bus->address());
    ASSERT_TRUE(host->isServing());
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return app->statusBarController() != nullptr; }, kWait));
    ASSERT_TRUE(test::waitUntil([&] { return probe->hasState(mainWindowId(), "_NET_WM_STATE_SKIP_TASKBAR"); },
                                kWait));
    startRecording();
    if (HasFatalFailure()) {
        return;
    }

    probe->sendDeleteWindow(mainWindowId());
    EXPECT_TRUE(test::waitUntil([&] { return isWithdrawn(); }, kWait))
        << "with the tray as the way back the window leaves the screen";
    expectRecordingRuns();

    // The tray goes away: its item was the only way back, so the window waits in the taskbar.
    host.reset();
    ASSERT_TRUE(test::waitUntil([&] { return app->statusBarController() == nullptr; }, kWait));
    EXPECT_TRUE(test::waitUntil([&] { return waitsInTheTaskbar(); }, kWait))
        << "WM_STATE " << probe->wmState(mainWindowId());
    EXPECT_TRUE(test::waitUntil(
        [&] { return !probe->hasState(mainWindowId(), "_NET_WM_STATE_SKIP_TASKBAR"); }, kWait))
        << "the window waits in a taskbar that lists it";
    expectRecordingRuns();
    activateFromTheTaskbar();

    // The tray comes back: a close decides by the tray that is there at that moment.
    host = std::make_unique<test::StandInTrayHost>(bus->address());
    ASSERT_TRUE(host->isServing());
    ASSERT_TRUE(test::waitUntil([&] { return app->statusBarController() != nullptr; }, kWait));
    probe->requestClose(mainWindowId());
    EXPECT_TRUE(test::waitUntil([&] { return isWithdrawn(); }, kWait));
    expectRecordingRuns();
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
