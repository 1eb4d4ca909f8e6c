/*
 * Drives a VuzadAdozeApp under the shared GUI test application, mostly built through make() from a
 * fixture model, with a tray factory that only counts and a CountingUpdater that counts
 * startUpdater calls. Each test opens the main window and waits on appearanceHookRuns to know it
 * has appeared, then checks menus, window sizes, the update command, reopen handling, taskbar
 * hiding and plain-text rendering. SetUp turns off quit-on-last-window-closed so that closing the
 * main window can be checked without the process quitting. The factories share the counters
 * trayItemsMade and updaterStarts with the fixture, and the tests read them afterwards.
 */
#include "ui/shell/VuzadAdozeApp.h"

#include "app/model/AppModelFixture.h"
#include "support/GuiApp.h"
#include "SilentTrayItem.h"
#include "ui/main/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/QtWindowSystem.h"
#include "ui/shell/SettingsWindow.h"
#include "ui/window/WorkAreaFit.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

// Serves as both controller and updater: updater() returns the object itself, it always reports it
// can check and never checks automatically, and each startUpdater call increments the caller's
// counter and succeeds.
class CountingUpdater final : public AutoUpdateUpdater, public AutoUpdateController {
public:
    explicit CountingUpdater(int& starts) : m_starts(starts) {}
    bool canCheckForUpdates() const override { return true; }
    bool automaticallyChecksForUpdates() const override { return false; }
    std::expected<void, QString> startUpdater() override {
        ++m_starts;
        return {};
    }
    void checkForUpdates() override {}
    void checkForUpdatesInBackground() override {}
    AutoUpdateUpdater& updater() override { return *this; }

private:
    // Bound to a counter owned by the fixture, so that counter must outlive this object.
    int& m_starts;
};

class VuzadAdozeAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        // In Qt, closing the last window would otherwise quit the application, and the closing
        // test expects aboutToQuit never to fire.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    // With configured false the update configuration is nullopt, and the closing test then expects
    // the update manager to hold an error.
    std::unique_ptr<VuzadAdozeApp> make(const char* language = "en-US", bool configured = false) {
        auto model = fixture.create({language});
        VuzadAdozeApp::Options options;
        options.trayItemFactory = [this] {
            ++trayItemsMade;
            return std::make_unique<test::SilentTrayItem>();
        };
        options.updateConfiguration =
            configured
                ? std::optional(AutoUpdateConfiguration{QUrl(QStringLiteral("https://u.example.com/f")),
                                                        QStringLiteral("0123456789abcdef")})
                : std::nullopt;
        options.updateControllerFactory = [this] { return std::make_unique<CountingUpdater>(updaterStarts); };
        return std::make_unique<VuzadAdozeApp>(std::move(model), std::move(options));
    }

    // Waits for exactly runs hook calls, so a count that overshoots fails too, and the message
    // reports the count actually seen.
    static void waitForHook(VuzadAdozeApp& app, int runs) {
        EXPECT_TRUE(test::waitUntil([&] { return app.appearanceHookRuns() == runs; }))
            << "hook runs: " << app.appearanceHookRuns() << ", expected " << runs;
    }

    test::AppModelFixture fixture;
    int trayItemsMade = 0;
    int updaterStarts = 0;
};

// Flattens a menu to its action texts, with each separator as "-", so a whole menu compares
// against one QStringList row.
QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return texts;
}

TEST_F(VuzadAdozeAppTest, MenuAndWindowsInEveryLanguage) {
    struct Row {
        const char* language;
        QStringList menu;
        const char* settingsTitle;
    };
    const Row rows[] = {
        {"en-US",
         {"About Parlo Radoz", "Check for Updates...", "-", "Settings...", "-", "Quit"},
         "Parlo Radoz Settings"},
        {"pt-BR",
         {"Sobre o Parlo Radoz", QString::fromUtf8("Verificar atualizações..."), "-", "Ajustes...", "-",
          "Sair"},
         "Ajustes do Parlo Radoz"},
        {"es-ES",
         {"Acerca de Parlo Radoz", "Buscar actualizaciones...", "-", "Ajustes...", "-", "Salir"},
         "Ajustes de Parlo Radoz"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        // Each row gets its own fixture and model, so no language state carries over from the row
        // before.
        test::AppModelFixture local;
        auto model = local.create({row.language});
        // Built directly instead of through make(): the tray factory yields no item and no update
        // configuration is given, which leaves the update command disabled.
        VuzadAdozeApp app(std::move(model),
                          {.trayItemFactory = [] { return nullptr; },
                           .updateConfiguration = std::optional<AutoUpdateConfiguration>()});
        app.openMainWindow();
        MainWindow* main = app.mainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->windowTitle(), QStringLiteral("Parlo Radoz"));
        // The default size, or on a smaller screen (this one is 800 wide) the screen's work area:
        // the whole window, frame included, on the screen.
        const QRect workArea = main->screen()->availableGeometry();
        const QSize space = WorkAreaFit::clientSpace(*main);
        // Each side is clamped on its own: for a client space 780 wide, the width is min(1320,
        // 780) = 780, while the height stays 820 whenever the space is taller.
        EXPECT_EQ(main->size(), QSize(std::min(1320, space.width()), std::min(820, space.height())));
        EXPECT_TRUE(workArea.contains(main->frameGeometry()));
        EXPECT_EQ(main->content().minimumWidth(), std::min(920, space.width()));
        EXPECT_LE(main->content().minimumHeight(), 640);
        ASSERT_EQ(main->menuBar()->actions().size(), 1);
        QMenu* menu = main->menuBar()->actions().first()->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuTexts(*menu), row.menu);
        const QList<QAction*> actions = menu->actions();
        // Indices follow the row layout: 0 About, 1 Check for Updates, 3 Settings and 5 Quit, with
        // separators at 2 and 4.
        EXPECT_TRUE(actions[0]->isEnabled());
        EXPECT_FALSE(actions[1]->isEnabled()) << "no configuration: the update command is disabled";
        EXPECT_EQ(actions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        EXPECT_EQ(actions[5]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        // The first trigger creates the Settings window, and the second trigger below must return
        // that same window rather than a new one.
        actions[3]->trigger();
        SettingsWindow* settings = app.settingsWindow();
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->windowTitle(), QString::fromUtf8(row.settingsTitle));
        EXPECT_EQ(settings->size(), QSize(460, 680));
        EXPECT_TRUE(workArea.contains(settings->frameGeometry())) << "fully on the screen";
        EXPECT_EQ(settings->minimumSize(), QSize(420, 560));
        EXPECT_EQ(settings->maximumSize(), QSize(560, 760));
        actions[3]->trigger();
        EXPECT_EQ(app.settingsWindow(), settings) << "one Settings window";
    }
}

TEST_F(VuzadAdozeAppTest, UpdateCommandFollowsTheManager) {
    // With a configuration and a controller factory, the update command is enabled once the window
    // has appeared, and the controller has been started exactly once.
    auto app = make("en-US", true);
    app->openMainWindow();
    waitForHook(*app, 1);
    QMenu* menu = app->mainWindow()->menuBar()->actions().first()->menu();
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    EXPECT_EQ(updaterStarts, 1);
}

TEST_F(VuzadAdozeAppTest, ClosingKeepsTheProcessAndReopeningRerunsTheHook) {
    auto app = make();
    // Until the main window has first opened, applicationShouldHandleReopen returns true and must
    // never call the continuation, which FAILs if it is called.
    EXPECT_TRUE(app->delegate().applicationShouldHandleReopen([](std::function<void()>) { FAIL(); }))
        << "before the content was shown the caller does its default";
    app->openMainWindow();
    waitForHook(*app, 1);
    EXPECT_EQ(trayItemsMade, 1);
    // No update configuration was given, so the manager reports an error.
    EXPECT_TRUE(app->autoUpdateManager().lastError().has_value());
    AppModel* model = &app->model();

    QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
    ASSERT_TRUE(app->mainWindow()->close());
    // Lets the close take effect before the test checks that the window is hidden, no quit was
    // signalled, and the model is the same instance.
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->mainWindow()->isVisible());
    EXPECT_EQ(quitting.count(), 0);
    EXPECT_EQ(&app->model(), model);

    // Reopening shows the hidden window again and runs the hook a second time, but it reuses the
    // one tray item.
    app->handleReopen(QString());
    EXPECT_TRUE(test::waitUntil([&] { return app->mainWindow()->isVisible(); }));
    waitForHook(*app, 2);
    EXPECT_EQ(trayItemsMade, 1) << "one tray item for the process";
    EXPECT_NE(app->statusBarController(), nullptr);

    // Hiding, rather than closing, takes the same reopen path and still runs the hook again.
    app->mainWindow()->hide();
    app->handleReopen(QString());
    waitForHook(*app, 3);
    EXPECT_EQ(trayItemsMade, 1);
}

TEST_F(VuzadAdozeAppTest, OneUpdaterStartForManyAppearances) {
    auto app = make("en-US", true);
    // Three open-and-close cycles run the hook three times, yet the updater is started only once.
    for (int i = 1; i <= 3; ++i) {
        app->openMainWindow();
        waitForHook(*app, i);
        app->mainWindow()->close();
    }
    EXPECT_EQ(updaterStarts, 1);
    EXPECT_TRUE(app->autoUpdateManager().enabled());
}

TEST_F(VuzadAdozeAppTest, WithoutX11AndTrayHidingFromTheTaskbarCountsAsShowing) {
    // Hiding is requested in settings before the app is built. Because canHide is false, the
    // window stays in the taskbar, and the policy is registered as shared only while the app
    // lives.
    fixture.settings->setValue(QString::fromLatin1(VuzadAdozeApp::kHideDockIconKey), true);
    auto app = make();
    EXPECT_EQ(DockIconPolicy::shared(), &app->dockIconPolicy()) << "the Settings switch acts on this policy";
    EXPECT_FALSE(app->dockIconPolicy().canHide());
    app->openMainWindow();
    waitForHook(*app, 1);
    EXPECT_FALSE(app->windowSystem().isHiddenFromTaskbar());
    app.reset();
    EXPECT_EQ(DockIconPolicy::shared(), nullptr);
}

TEST_F(VuzadAdozeAppTest, TitlesAndBannersFromDataShowLiterally) {
    auto app = make();
    AppModel& model = app->model();
    RecordingSession session;
    session.id = Uuid::generate();
    // Markup and an ampersand in data must reach the widgets unchanged, which needs both the
    // header label and the banner box in plain-text format.
    session.title = "<b>Plan</b> & Go";
    session.state = ProcessingState::complete;
    model.library().setSessions({session});
    model.library().select(session.id);
    app->openMainWindow();
    waitForHook(*app, 1);

    auto* title = app->mainWindow()->findChild<QLabel*>(QStringLiteral("headerTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Plan</b> & Go"));
    EXPECT_EQ(app->mainWindow()->windowTitle(), QStringLiteral("Parlo Radoz"))
        << "the window keeps its title";

    model.setBannerMessage(QStringLiteral("<b>Disk</b> & full"));
    QMessageBox* banner = nullptr;
    // The banner box appears only after setBannerMessage takes effect, so the test polls for it by
    // object name for up to five seconds.
    ASSERT_TRUE(test::waitUntil(
        [&] { return (banner = app->mainWindow()->findChild<QMessageBox*>(QStringLiteral("bannerBox"))); },
        5000ms));
    EXPECT_EQ(banner->textFormat(), Qt::PlainText);
    EXPECT_EQ(banner->text(), QStringLiteral("<b>Disk</b> & full"));
    banner->accept();
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
