// The whole application as users start it, on a private X display with a window manager, a private
// session bus and a private sound server: alerts raised at launch come above the window and answer
// the keyboard, alerts and Settings leave another program its keyboard, a stored microphone survives a
// launch before the sound server, and the tray item comes when the desktop's tray host starts after the
// program.
#include "app/model/AppModel.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "platform/speech/SpeechModelStore.h"
#include "PrivateDesktopTest.h"
#include "ProgramAsBuilt.h"
#include "app/shell/DockIconPolicy.h"
#include "support/HeadlessSoundServer.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/StandInTrayHost.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"
#include "support/TinyWhisperModel.h"
#include "support/X11Probe.h"
#include "support/X11StandInWindow.h"
#include "support/XvfbDisplay.h"
#include "ui/shell/ApplicationModelDependencies.h"
#include "ui/library/SessionListView.h"
#include "ui/shell/VuzadAdozeApp.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::ScopedEnvironmentVariable;

// A loaded two-core machine can take seconds to map a window or reconnect to a server.
constexpr int kWaitMs = 20000;
constexpr std::chrono::milliseconds kWait{kWaitMs};

// One private desktop and home per test: display, bus, sound server, folders and environment.
class AlertsAndLateServicesIntegrationTest : public test::PrivateDesktopTest {
protected:
    AlertsAndLateServicesIntegrationTest() : PrivateDesktopTest("vz-alerts-app") {}

    fs::path settingsFile() const { return home / ".config" / "VuzadAdoze" / "VuzadAdoze.ini"; }

    void storeMicrophone(const std::string& id) {
        QSettings settings(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey),
                          QString::fromStdString(id));
        settings.sync();
    }

    // What the settings file on disk holds, read afresh.
    std::string storedMicrophone() const {
        const std::string text = test::readFile(settingsFile());
        const std::string key = std::string(AppReadiness::kSelectedMicrophoneKey) + "=";
        const auto at = text.find(key);
        if (at == std::string::npos) {
            return {};
        }
        const auto end = text.find('\n', at);
        return text.substr(at + key.size(),
                           end == std::string::npos ? std::string::npos : end - at - key.size());
    }

    void launch() {
        program = std::make_unique<test::ProgramAsBuilt>();
        app = &program->app();
    }

    void TearDown() override {
        app = nullptr;
        program.reset();
    }

    using Window = test::X11Probe::Window;

    Window mainWindowId() const { return static_cast<Window>(app->mainWindow()->winId()); }

    // Where `window` stands in the window manager's stacking order (bottom first); -1 when absent.
    long stackingIndex(Window window) {
        const auto stacking = probe->clientListStacking();
        const auto at = std::find(stacking.begin(), stacking.end(), window);
        return at == stacking.end() ? -1 : static_cast<long>(at - stacking.begin());
    }

    // A real click on the middle of `widget`, at the point where the X server has it: the screen
    // position Qt keeps for a window is only as fresh as the last move it has read. Says both
    // points in `where`, so a click that went astray shows where it went.
    void clickTheMiddleOf(const QWidget& widget, std::string& where) {
        const QPoint local = widget.mapTo(widget.window(), widget.rect().center());
        const QPoint byQt = widget.mapToGlobal(widget.rect().center());
        const auto byServer =
            probe->screenPoint(static_cast<Window>(widget.window()->winId()), local.x(), local.y());
        std::ostringstream points;
        points << "Qt has the middle at " << byQt.x() << "," << byQt.y() << ", the server at ";
        if (byServer) {
            points << byServer->first << "," << byServer->second;
        } else {
            points << "nowhere (no window)";
        }
        where = points.str();
        ASSERT_TRUE(byServer) << where;
        ASSERT_TRUE(probe->click(byServer->first, byServer->second)) << where;
    }

    // What the screen shows where the widget is: one colour all over means nothing was painted.
    static bool showsMoreThanOneColour(const QWidget& widget) {
        const QRect area(widget.mapToGlobal(QPoint(0, 0)), widget.size());
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage();
        if (shot.isNull()) {
            return false;
        }
        const QRgb first = shot.pixel(0, 0);
        for (int y = 0; y < shot.height(); y += 2) {
            for (int x = 0; x < shot.width(); x += 2) {
                if (shot.pixel(x, y) != first) {
                    return true;
                }
            }
        }
        return false;
    }

    // Whether what stands above Settings' Storage button has had every answer that reshapes it: the
    // Permissions rows show the sound server's first look (taller buttons where labels stood), the
    // readiness check that brings the install card has finished, and the chosen tool's models are in.
    bool settingsAboveStorageSettled(const QWidget& settings) const {
        const AppModel& model = app->model();
        const CapturePermissionState server{CapturePermissionValue::authorized,
                                            CapturePermissionValue::authorized};
        for (const QString& name :
             {QStringLiteral("microphonePermission"), QStringLiteral("screenRecordingPermission")}) {
            const auto* row = settings.findChild<QWidget*>(name);
            if (row == nullptr || row->findChild<QAbstractButton*>() == nullptr) {
                return false;
            }
        }
        const auto& readiness = model.readiness().runtimeReadiness();
        return model.readiness().capturePermissions() == server && readiness.lastUpdated.has_value() &&
               !readiness.isRefreshing &&
               !model.harnesses().catalog(model.harnesses().selectedHarness()).isLoading();
    }

    // Lays out now what changed in `window`: a layout that has changed asks its parent's anew
    // through a posted event, one level a pass, so as many passes as the window has levels do all.
    static void layOutNow(QWidget& window) {
        int levels = 1;
        for (const QWidget* child : window.findChildren<QWidget*>()) {
            int depth = 1;
            for (const QWidget* above = child->parentWidget(); above != nullptr && above != &window;
                 above = above->parentWidget()) {
                ++depth;
            }
            levels = std::max(levels, depth);
        }
        for (int pass = 0; pass <= levels; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }

    // The open alert of the model's banner, over whichever window holds it.
    static QMessageBox* bannerBox() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("bannerBox") && top->isVisible()) {
                return qobject_cast<QMessageBox*>(top);
            }
        }
        return nullptr;
    }

    // Lets the launch's last raises of the main window reach the window manager: the taskbar
    // policy's latest comes at its restore delay, so a timer set after the policy ran fires after
    // it; then the program's requests reach the server, and the window manager has handled them
    // once it answers.
    void settleTheLaunch() {
        ASSERT_TRUE(test::waitUntil([&] { return app->appearanceHookRuns() >= 1; }, kWait));
        bool restoreDue = false;
        QTimer::singleShot(DockIconPolicy::kRestoreDelayMs, app, [&restoreDue] { restoreDue = true; });
        ASSERT_TRUE(test::waitUntil([&] { return restoreDue; }, kWait));
        ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
    }

    // The open alert, showing `expectedText`, over `owner`: above it, holding the keyboard and
    // painted. Answered by Return from the real keyboard, or by a real click on its button.
    enum class Answer { returnKey, click };
    void answerTheAlert(const QString& expectedText, const QWidget& owner, Answer answer) {
        ASSERT_TRUE(test::waitUntil([&] { return bannerBox() != nullptr; }, kWait));
        const QPointer<QMessageBox> box = bannerBox();
        EXPECT_EQ(box->text(), expectedText);
        EXPECT_EQ(box->parentWidget()->window(), &owner);
        const auto boxId = static_cast<Window>(box->winId());
        const auto ownerId = static_cast<Window>(owner.winId());
        ASSERT_TRUE(test::waitUntil([&] { return stackingIndex(boxId) >= 0; }, kWait));
        ASSERT_TRUE(test::waitUntil([&] { return stackingIndex(ownerId) >= 0; }, kWait));
        ASSERT_NO_FATAL_FAILURE(settleTheLaunch());
        EXPECT_GT(stackingIndex(boxId), stackingIndex(ownerId)) << "the alert stands above its window";
        EXPECT_GT(stackingIndex(boxId), stackingIndex(mainWindowId())) << "and above the main window";
        EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == boxId; }, kWait))
            << "the alert holds the keyboard";
        EXPECT_TRUE(test::waitUntil([&] { return showsMoreThanOneColour(*box); }, kWait))
            << "the alert is painted";

        std::string where;
        if (answer == Answer::returnKey) {
            ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d))); // Return
        } else {
            ASSERT_EQ(box->buttons().size(), 1);
            const QAbstractButton* ok = box->buttons().front();
            ASSERT_NO_FATAL_FAILURE(clickTheMiddleOf(*ok, where));
        }
        ASSERT_TRUE(test::waitUntil([&] { return box.isNull() || !box->isVisible(); }, kWait))
            << "the answer closes it; " << where;
    }

    // The alert over the main window is answered; then the keyboard is the window's again and a
    // real click on the orb records.
    void answerTheAlertAndRecord(const QString& expectedText) {
        ASSERT_NO_FATAL_FAILURE(answerTheAlert(expectedText, *app->mainWindow(), Answer::returnKey));
        EXPECT_EQ(app->model().bannerMessage(), std::nullopt);
        EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == mainWindowId(); }, kWait))
            << "the keyboard comes back to the window";

        AppModel& model = app->model();
        auto* record = recordButtonReady(*app);
        ASSERT_NE(record, nullptr) << "the record button can record";
        std::string where;
        ASSERT_NO_FATAL_FAILURE(clickTheMiddleOf(*record, where));
        ASSERT_TRUE(
            test::waitUntil([&] { return model.recording().recordingSessionID().has_value(); }, kWait))
            << "a click on the orb records; " << where;
        ASSERT_TRUE(test::waitUntil([&] { return model.recording().recordingElapsed() >= 1.5; }, kWait));
        record = app->mainWindow()->findChild<QAbstractButton*>(QStringLiteral("recordButton"));
        ASSERT_NE(record, nullptr);
        std::string again;
        ASSERT_NO_FATAL_FAILURE(clickTheMiddleOf(*record, again));
        EXPECT_TRUE(
            test::waitUntil([&] { return !model.recording().recordingSessionID() && !model.isBusy(); },
                            std::chrono::minutes(2)))
            << again;
        model.flushSessionSaves();
    }

    std::unique_ptr<test::ProgramAsBuilt> program;
    VuzadAdozeApp* app = nullptr;
};

TEST_F(AlertsAndLateServicesIntegrationTest, TheLostMicrophoneAlertAtLaunchIsAboveTheWindow) {
    // A headset that was unplugged while the program was closed.
    storeMicrophone("alsa_input.usb-headset-gone");
    launch();
    ASSERT_NO_FATAL_FAILURE(answerTheAlertAndRecord(QStringLiteral(
        "The selected microphone is no longer available. Recording will use System Default.")));

    // The recording's delete confirmation is open when an alert of the program's own arrives over the
    // same window: the newer alert has the keyboard; its answer hands it to the confirmation, once, with
    // no stop at the window the two block; the confirmation's Escape deletes nothing.
    AppModel& model = app->model();
    ASSERT_EQ(model.library().sessions().size(), 1U);
    if (const QPointer<QMessageBox> earlier = bannerBox()) {
        // An alert the recording left behind (on the microphone) is answered first.
        earlier->accept();
        ASSERT_TRUE(test::waitUntil([&] { return earlier.isNull() && bannerBox() == nullptr; }, kWait));
    }
    auto* list = app->mainWindow()->findChild<SessionListView*>(QStringLiteral("libraryList"));
    ASSERT_NE(list, nullptr);
    // As the row's menu asks.
    emit list->deleteRequested(model.library().sessions().front());
    QPointer<QMessageBox> confirmation;
    const auto holdsTheKeyboard = [&](const QMessageBox* box) {
        return box != nullptr && QApplication::activeWindow() == box &&
               QApplication::focusWidget() == box->defaultButton() &&
               probe->activeWindow() == static_cast<Window>(box->winId());
    };
    ASSERT_TRUE(test::waitUntil(
        [&] {
            confirmation =
                app->mainWindow()->findChild<QMessageBox*>(QStringLiteral("deleteRecordingConfirmation"));
            return holdsTheKeyboard(confirmation);
        },
        kWait));

    std::vector<QWindow*> focusWindows;
    const QMetaObject::Connection logged = QObject::connect(
        qGuiApp, &QGuiApplication::focusWindowChanged, [&](QWindow* now) { focusWindows.push_back(now); });
    const QString failure = QStringLiteral("The memo could not be written.");
    model.setBannerMessage(failure);
    ASSERT_TRUE(
        test::waitUntil([&] { return bannerBox() != nullptr && holdsTheKeyboard(bannerBox()); }, kWait))
        << "the newer alert has the keyboard";
    const QPointer<QMessageBox> banner = bannerBox();
    EXPECT_EQ(banner->text(), failure);

    focusWindows.clear();
    ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d))); // Return
    ASSERT_TRUE(test::waitUntil([&] { return banner.isNull() || !banner->isVisible(); }, kWait));
    ASSERT_TRUE(test::waitUntil([&] { return holdsTheKeyboard(confirmation); }, kWait))
        << "the confirmation has the keyboard again";
    ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
    EXPECT_TRUE(holdsTheKeyboard(confirmation)) << "and keeps it";
    QObject::disconnect(logged);
    EXPECT_EQ(std::count(focusWindows.begin(), focusWindows.end(), confirmation->windowHandle()), 1)
        << "told once";
    EXPECT_EQ(std::count(focusWindows.begin(), focusWindows.end(), app->mainWindow()->windowHandle()), 0)
        << "the window the confirmation blocks never had the keyboard";

    ASSERT_TRUE(probe->pressKey(probe->keycode(0xff1b))); // Escape
    ASSERT_TRUE(test::waitUntil([&] { return confirmation.isNull() || !confirmation->isVisible(); }, kWait));
    EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == mainWindowId(); }, kWait))
        << "the keyboard comes back to the window";
    model.flushSessionSaves();
    EXPECT_EQ(model.library().sessions().size(), 1U) << "nothing was deleted";
}

TEST_F(AlertsAndLateServicesIntegrationTest, TheUnreadableIndexBannerAtLaunchIsAboveTheWindow) {
    storeMicrophone(test::HeadlessSoundServer::kMicrophoneSource);
    const fs::path library = home / ".local/share" / "VuzadAdoze";
    fs::create_directories(library);
    test::writeFile(library / "sessions-v1.json", "{ this is not a session list");
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return bannerBox() != nullptr; }, kWait));
    answerTheAlertAndRecord(bannerBox()->text());
}

TEST_F(AlertsAndLateServicesIntegrationTest, TwoFaultsAtLaunchGiveTwoAlertsInTurn) {
    // An unreadable index and a headset unplugged while the program was closed.
    storeMicrophone("alsa_input.usb-headset-gone");
    const fs::path library = home / ".local/share" / "VuzadAdoze";
    fs::create_directories(library);
    test::writeFile(library / "sessions-v1.json", "{ this is not a session list");
    launch();
    const QString lost =
        QStringLiteral("The selected microphone is no longer available. Recording will use System Default.");

    ASSERT_TRUE(test::waitUntil([&] { return bannerBox() != nullptr; }, kWait));
    const QString index = bannerBox()->text();
    EXPECT_TRUE(index.contains(QStringLiteral("sessions-v1.json.unreadable-"))) << index.toStdString();
    // The microphone's alert waits behind it instead of taking its place.
    ASSERT_TRUE(test::waitUntil(
        [&] { return app->model().readiness().selectedMicrophoneID() == "system-default"; }, kWait));
    ASSERT_NO_FATAL_FAILURE(answerTheAlert(index, *app->mainWindow(), Answer::click));
    ASSERT_NO_FATAL_FAILURE(answerTheAlert(lost, *app->mainWindow(), Answer::click));

    EXPECT_EQ(app->model().bannerMessage(), std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == mainWindowId(); }, kWait))
        << "the keyboard comes back to the window";
    EXPECT_EQ(bannerBox(), nullptr);
}

TEST_F(AlertsAndLateServicesIntegrationTest, AlertsAndSettingsLeaveTheKeyboardWhereTheUserIs) {
    // No stored microphone: the launch itself raises no alert.
    launch();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow(), kWaitMs));
    ASSERT_NO_FATAL_FAILURE(settleTheLaunch());
    // Through the library's gear, which the window hands its Settings... command.
    auto* gear = app->mainWindow()->findChild<QAbstractButton*>(QStringLiteral("librarySettingsButton"));
    ASSERT_NE(gear, nullptr);
    gear->click();
    QWidget* settings = app->settingsWindow();
    ASSERT_NE(settings, nullptr);
    const auto settingsId = static_cast<Window>(settings->winId());
    ASSERT_TRUE(test::waitUntil([&] { return probe->activeWindow() == settingsId; }, kWait));
    ASSERT_GT(stackingIndex(settingsId), stackingIndex(mainWindowId()));

    // With no file manager to open the library's folder, the Storage button says where it is.
    const QString folder = QString::fromStdString((home / ".local/share" / "VuzadAdoze").string());
    const QString expected = AppLibrary::storageFolderUnopenedMessage(folder, AppLanguage::english);
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        // Where the window manager placed Settings, and at what size, is known once it has answered.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings, kWaitMs));
        ASSERT_TRUE(test::waitUntil([&] { return settingsAboveStorageSettled(*settings); }, kWait))
            << "the late answers reach Settings";
        layOutNow(*settings);
        ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
        auto* reveal = settings->findChild<QAbstractButton*>(QStringLiteral("revealLocalStorage"));
        ASSERT_NE(reveal, nullptr);
        // Scrolled to the middle of the column, well inside the window and the screen.
        if (auto* column = settings->findChild<QScrollArea*>()) {
            column->ensureWidgetVisible(reveal, 0, column->viewport()->height() / 2);
        }
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return reveal->isVisible() && reveal->visibleRegion().contains(reveal->rect().center()) &&
                       screen.contains(reveal->mapToGlobal(reveal->rect().center()));
            },
            kWait));
        std::string where;
        ASSERT_NO_FATAL_FAILURE(clickTheMiddleOf(*reveal, where));
        ASSERT_TRUE(test::waitUntil([&] { return app->model().bannerMessage().has_value(); }, kWait))
            << "the click reaches the button; " << where;
    } else {
        // A file manager would open: the same alert comes from the model while Settings is in use.
        app->model().setBannerMessage(expected);
    }
    ASSERT_NO_FATAL_FAILURE(answerTheAlert(expected, *settings, Answer::returnKey));

    ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
    EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == settingsId; }, kWait))
        << "the keyboard goes back to Settings";
    EXPECT_GT(stackingIndex(settingsId), stackingIndex(mainWindowId())) << "Settings stays above the window";
    EXPECT_EQ(app->model().bannerMessage(), std::nullopt);

    // After a visit to another program, Settings closed from the keyboard gives the keyboard to the
    // main window, not to the program the window manager would pick as the one used last.
    test::X11StandInWindow other("other-program", QRect(700, 60, 400, 300));
    const auto visitTheOtherProgram = [&] {
        ASSERT_TRUE(test::waitUntil(
            [&] {
                other.activate();
                return probe->syncWithWindowManager(kWait) && probe->activeWindow() == other.id();
            },
            kWait));
        ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::focusWindow() == nullptr; }, kWait))
            << "the program has seen the keyboard leave";
    };
    ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
    probe->requestActivation(settingsId);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == settings; }, kWait));
    ASSERT_TRUE(probe->pressKey(probe->keycode(0xff1b))); // Escape
    ASSERT_TRUE(test::waitUntil([&] { return !settings->isVisible(); }, kWait));
    EXPECT_TRUE(test::waitUntil([&] { return probe->activeWindow() == mainWindowId(); }, kWait))
        << "the keyboard goes to the main window; the active window is " << probe->activeWindow();
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == app->mainWindow(); }, kWait));

    // An alert raised while the user is in another program leaves that program its keyboard: it comes
    // above its window, which asks for the user, modal over it as any alert. However the user comes back,
    // the alert ends as the active window with its button focused, and stays so; its answer gives the
    // keyboard to the main window, not to the other program.
    struct Way {
        const char* name;
        std::function<void(QMessageBox&)> comeBack;
    };
    const Way ways[] = {
        {"the taskbar brings the main window",
         [&](QMessageBox&) { probe->requestActivation(mainWindowId()); }},
        {"the taskbar brings the alert",
         [&](QMessageBox& alert) { probe->requestActivation(static_cast<Window>(alert.winId())); }},
        {"a click on the alert's margin",
         [&](QMessageBox& alert) {
             const auto point = probe->screenPoint(static_cast<Window>(alert.winId()), 3, 3);
             ASSERT_TRUE(point);
             ASSERT_TRUE(probe->click(point->first, point->second));
         }},
    };
    const QString message = QStringLiteral("A memo could not be written.");
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(visitTheOtherProgram());
        app->model().setBannerMessage(message);
        ASSERT_TRUE(test::waitUntil([&] { return bannerBox() != nullptr; }, kWait));
        const QPointer<QMessageBox> waiting = bannerBox();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(waiting, kWaitMs));
        const auto waitingId = static_cast<Window>(waiting->winId());
        ASSERT_TRUE(test::waitUntil([&] { return stackingIndex(waitingId) >= 0; }, kWait));
        ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
        EXPECT_EQ(probe->activeWindow(), other.id()) << "the other program keeps the keyboard";
        EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
        EXPECT_GT(stackingIndex(waitingId), stackingIndex(mainWindowId()))
            << "the alert stands above its window";
        EXPECT_TRUE(test::waitUntil(
            [&] { return probe->hasState(mainWindowId(), "_NET_WM_STATE_DEMANDS_ATTENTION"); }, kWait))
            << "the window asks for the user";
        EXPECT_EQ(waiting->windowModality(), Qt::WindowModal);

        ASSERT_NO_FATAL_FAILURE(way.comeBack(*waiting));
        const auto holdsTheKeyboard = [&] {
            return waiting != nullptr && probe->activeWindow() == waitingId &&
                   QApplication::activeWindow() == waiting && QApplication::focusWidget() != nullptr &&
                   QApplication::focusWidget() == waiting->buttons().value(0);
        };
        ASSERT_TRUE(test::waitUntil(holdsTheKeyboard, kWait))
            << "the active window is " << probe->activeWindow() << ", the alert " << waitingId << "; Qt's is "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                             : "none")
            << " with the keyboard on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
        ASSERT_NO_FATAL_FAILURE(settleTheWindowManager());
        EXPECT_TRUE(holdsTheKeyboard()) << "and keeps it";
        EXPECT_FALSE(probe->hasState(mainWindowId(), "_NET_WM_STATE_DEMANDS_ATTENTION"))
            << "the window asks no more";
        EXPECT_EQ(waiting->windowModality(), Qt::WindowModal) << "modal over its window, not the application";
        ASSERT_TRUE(probe->pressKey(probe->keycode(0xff0d))); // Return
        ASSERT_TRUE(test::waitUntil([&] { return waiting.isNull() || !waiting->isVisible(); }, kWait));
        EXPECT_TRUE(test::waitUntil(
            [&] {
                return probe->activeWindow() == mainWindowId() &&
                       QApplication::activeWindow() == app->mainWindow();
            },
            kWait))
            << "the keyboard comes back to the window; the active window is " << probe->activeWindow();
        EXPECT_EQ(app->model().bannerMessage(), std::nullopt);
    }
}

TEST_F(AlertsAndLateServicesIntegrationTest, AStoredMicrophoneSurvivesALaunchBeforeTheSoundServer) {
    storeMicrophone(test::HeadlessSoundServer::kMicrophoneSource);
    sound->kill();
    launch();
    AppModel& model = app->model();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app->mainWindow(), kWaitMs));
    // The monitor looks, finds no server, and keeps looking.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return model.readiness().capturePermissions().microphone == CapturePermissionValue::restricted;
        },
        kWait));
    // Later reads change nothing either: the launch has ended, the window's activation has read the
    // inputs and permissions again, and the readiness check it started has ended.
    ASSERT_TRUE(test::waitUntil([&] { return app->appearanceHookRuns() >= 1; }, kWait));
    ASSERT_TRUE(
        test::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, kWait));
    ASSERT_TRUE(test::waitUntil([&] { return !model.readiness().runtimeReadiness().isRefreshing; }, kWait));
    ASSERT_TRUE(test::drainPostedEvents(kWait));
    EXPECT_EQ(model.readiness().selectedMicrophoneID().toStdString(),
              test::HeadlessSoundServer::kMicrophoneSource);
    EXPECT_EQ(model.bannerMessage(), std::nullopt);
    EXPECT_FALSE(model.readiness().canRecordWithCurrentSetup()) << "no server: the gates say no";
    model.flushSessionSaves();
    EXPECT_EQ(storedMicrophone(), test::HeadlessSoundServer::kMicrophoneSource)
        << "the settings file keeps it";

    // The server starts after the program, as at a login: the stored microphone is in use.
    std::string error;
    ASSERT_TRUE(sound->restart(error)) << error;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto& inputs = model.readiness().audioInputs();
            return std::any_of(inputs.begin(), inputs.end(), [](const AudioInputDevice& input) {
                return input.id == test::HeadlessSoundServer::kMicrophoneSource;
            });
        },
        kWait));
    EXPECT_EQ(model.readiness().selectedMicrophoneID().toStdString(),
              test::HeadlessSoundServer::kMicrophoneSource);
    EXPECT_EQ(model.bannerMessage(), std::nullopt);
    EXPECT_TRUE(test::waitUntil([&] { return model.readiness().canRecordWithCurrentSetup(); }, kWait));
    EXPECT_EQ(storedMicrophone(), test::HeadlessSoundServer::kMicrophoneSource);
}

TEST_F(AlertsAndLateServicesIntegrationTest, TheTrayItemComesWhenTheTrayHostStartsLater) {
    storeMicrophone(test::HeadlessSoundServer::kMicrophoneSource);
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return app->appearanceHookRuns() >= 1; }, kWait));
    EXPECT_EQ(app->statusBarController(), nullptr) << "no tray host yet";
    EXPECT_FALSE(app->dockIconPolicy().canHide()) << "no way back through a tray: the switch is off";

    auto host = std::make_unique<test::StandInTrayHost>(bus->address());
    ASSERT_TRUE(host->isServing());
    ASSERT_TRUE(test::waitUntil([&] { return !host->registeredItems().isEmpty(); }, kWait))
        << "the item registers with the late host";
    EXPECT_NE(app->statusBarController(), nullptr);
    EXPECT_TRUE(app->dockIconPolicy().canHide());

    // The host restarts: the item registers with the new one.
    host.reset();
    ASSERT_TRUE(test::waitUntil([&] { return app->statusBarController() == nullptr; }, kWait));
    EXPECT_FALSE(app->dockIconPolicy().canHide());
    host = std::make_unique<test::StandInTrayHost>(bus->address());
    ASSERT_TRUE(host->isServing());
    EXPECT_TRUE(test::waitUntil([&] { return !host->registeredItems().isEmpty(); }, kWait));
    EXPECT_TRUE(app->dockIconPolicy().canHide());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
