#include "support/GuiApp.h"
#include "support/ReadyLineChild.h"
#include "support/X11Probe.h"
#include "support/TempDir.h"
#include "support/X11StandInWindow.h"
#include "app/permission/PermissionOverlayPlacement.h"
#include "platform/desktop/X11WindowList.h"
#include "ui/permission/PermissionAssistantFactory.h"
#include "ui/permission/PermissionCardSlot.h"
#include "ui/permission/PermissionOverlayView.h"
#include "ui/theme/Theme.h"
#include "ui/window/ScreenFrame.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// One private X server with openbox and one QApplication on it for the whole test program.
QApplication& x11App() {
    return test::guiApp({.display = test::TestApplicationOptions::Display::privateX11});
}

QWidget* overlayPanel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("passiveOverlayPanel") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// A loaded machine can take seconds to map a window.
constexpr int kExposeMilliseconds = 20000;

bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000) {
    return test::waitUntil(condition, std::chrono::milliseconds(milliseconds));
}

// Presses and releases the pointer's button over the middle of `target`, through the X server as
// a user's click comes: the toolkit then finds the widget under the pointer itself.
void clickThroughTheServer(QWidget& target) {
    static std::unique_ptr<test::X11Probe> probe = test::X11Probe::connect(std::getenv("DISPLAY"));
    ASSERT_TRUE(probe);
    const QPoint centre = target.mapToGlobal(target.rect().center());
    ASSERT_TRUE(probe->click(centre.x(), centre.y()));
}

// A folder with a sound settings program that only notes how it was started. The note is
// written beside its place and renamed there, so it never shows up before its words do.
struct FakeSettingsProgram {
    test::TempDir dir{"vz-sound-settings"};
    std::filesystem::path argumentsFile = dir / "arguments";

    explicit FakeSettingsProgram(const char* name) {
        const std::filesystem::path program = dir / name;
        const std::string target = argumentsFile.string();
        test::writeFile(program, "#!/bin/sh\necho \"$@\" > '" + target + ".tmp' && mv '" + target +
                                     ".tmp' '" + target + "'\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    std::vector<QString> searchDirectories() const { return {QString::fromStdString(dir.path().string())}; }
    // The arguments the program was started with, once it has noted them.
    std::optional<std::string> arguments() const {
        std::ifstream in(argumentsFile, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool startedWith(const std::string& expected) const { return arguments() == expected; }
    std::string described() const { return arguments().value_or("(not started)"); }
};

TEST(PermissionCardX11, CardFloatsBesideTheSettingsWindowAndFollowsIt) {
    x11App();
    auto windows = X11WindowList::open();
    ASSERT_TRUE(windows);
    FakeSettingsProgram settings("pavucontrol");
    auto assistant = PermissionAssistantFactory::make({settings.searchDirectories(), {}});

    QWidget mainWindow;
    auto* layout = new QVBoxLayout(&mainWindow);
    auto* button = new QPushButton(QStringLiteral("Allow"), &mainWindow);
    layout->addWidget(button);
    mainWindow.setGeometry(700, 500, 300, 120);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow, kExposeMilliseconds));
    ASSERT_TRUE(waitFor([&] { return globalFrame(*button).has_value(); }));

    test::X11StandInWindow settingsWindow("pavucontrol", QRect(100, 60, 715, 600));
    settingsWindow.activate();
    ASSERT_TRUE(waitFor([&] { return windows->activeWindow() == settingsWindow.id(); }));

    // The window manager's frame counts: its title bar makes the window taller than its client.
    const auto described = windows->window(settingsWindow.id());
    ASSERT_TRUE(described);
    EXPECT_EQ(described->instanceName, QStringLiteral("pavucontrol"));
    EXPECT_TRUE(described->isNormal);
    EXPECT_GT(described->frame.height(), 600);
    EXPECT_GE(described->frame.width(), 715);

    assistant->present(PermissionPanel::microphone, globalFrame(*button));
    ASSERT_TRUE(waitFor([&] { return settings.startedWith("--tab=4\n"); })) << settings.described();

    const auto expectedFrame = [&] {
        const auto settingsFrame = windows->window(settingsWindow.id());
        const QRectF visible = QGuiApplication::primaryScreen()->availableGeometry();
        PermissionOverlayPlacement placement;
        if (QWidget* panel = overlayPanel()) {
            placement.preferredSize.setHeight(panel->findChild<PermissionOverlayView*>()->contentHeight());
        }
        return placement.frame(settingsFrame ? settingsFrame->frame : QRectF(), visible).toRect();
    };
    const auto cardIsPlaced = [&] {
        QWidget* panel = overlayPanel();
        return panel && panel->geometry() == expectedFrame() && panel->windowOpacity() == 1.0;
    };
    ASSERT_TRUE(waitFor(cardIsPlaced))
        << "card at " << (overlayPanel() ? overlayPanel()->geometry().x() : -1);
    QWidget* panel = overlayPanel();
    const auto panelId = static_cast<std::uint32_t>(panel->winId());
    EXPECT_TRUE(windows->isMapped(panelId));
    EXPECT_EQ(windows->activeWindow(), settingsWindow.id());
    // Above the other windows, on every desktop.
    const auto windowState = [&] {
        return test::ReadyLineChild::output(
            {"xprop", "-display", std::getenv("DISPLAY"), "-id", std::to_string(panelId), "_NET_WM_STATE"});
    };
    // Window managers say "on every desktop" with the sticky state, or (openbox) with desktop
    // 0xFFFFFFFF.
    ASSERT_TRUE(waitFor([&] {
        const std::string state = windowState();
        return state.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
               (state.find("_NET_WM_STATE_STICKY") != std::string::npos ||
                windows->cardinalProperty(panelId, "_NET_WM_DESKTOP") ==
                    std::optional<std::uint32_t>(0xFFFFFFFFu));
    })) << windowState();

    // The settings window moves: the card follows.
    const QRect before = panel->geometry();
    settingsWindow.move(300, 120);
    ASSERT_TRUE(waitFor([&] { return panel->geometry() != before && cardIsPlaced(); }));
    EXPECT_EQ(windows->activeWindow(), settingsWindow.id());

    // Another application in front: faded out and unmapped.
    test::X11StandInWindow other("xterm", QRect(400, 300, 500, 400));
    other.activate();
    ASSERT_TRUE(waitFor([&] {
        return !windows->isMapped(panelId) && windows->cardinalProperty(panelId, "_NET_WM_WINDOW_OPACITY") ==
                                                  std::optional<std::uint32_t>(0);
    }));
    // The settings come back to the front: so does the card, at full opacity.
    settingsWindow.activate();
    ASSERT_TRUE(waitFor([&] { return windows->isMapped(panelId) && cardIsPlaced(); }));
    const auto opacity = windows->cardinalProperty(panelId, "_NET_WM_WINDOW_OPACITY");
    EXPECT_TRUE(!opacity || *opacity == 0xFFFFFFFFu);
    EXPECT_NE(windows->activeWindow(), panelId);

    // Done: the card goes for good and tracking stops.
    // The card holds nothing below its texts and button.
    auto* card = panel->findChild<PermissionOverlayView*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(panel->height(), card->contentHeight());
    EXPECT_LT(card->contentHeight(), 100);

    QWidget* done = panel->findChild<QWidget*>(QStringLiteral("closeButton"));
    ASSERT_NE(done, nullptr);
    clickThroughTheServer(*done);
    QPointer<QWidget> closing = panel;
    ASSERT_TRUE(waitFor([&] { return closing.isNull(); }));
    EXPECT_FALSE(assistant->isTracking());
    EXPECT_NE(windows->activeWindow(), panelId);
}

TEST(PermissionCardX11, WithoutASettingsWindowTheCardShowsInOurWindow) {
    x11App();
    FakeSettingsProgram settings("gnome-control-center");
    auto assistant = PermissionAssistantFactory::make({settings.searchDirectories(), {}});
    QWidget mainWindow;
    auto* layout = new QVBoxLayout(&mainWindow);
    auto* slot = new PermissionCardSlot(assistant.get(), &mainWindow);
    layout->addWidget(slot);
    mainWindow.resize(640, 300);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow, kExposeMilliseconds));

    assistant->present(PermissionPanel::screenRecording, QRect(10, 10, 80, 30));
    // The card waits for the settings window first; checked before any wait, as a slow start of
    // the settings program can take longer than that search.
    EXPECT_EQ(slot->card(), nullptr);
    ASSERT_TRUE(waitFor([&] { return settings.startedWith("sound\n"); })) << settings.described();
    ASSERT_TRUE(waitFor([&] { return slot->card() != nullptr; }, 8000));
    EXPECT_TRUE(slot->card()->isVisible());
    EXPECT_EQ(overlayPanel(), nullptr);
    EXPECT_FALSE(assistant->isTracking());
    EXPECT_EQ(slot->card()->height(), slot->card()->contentHeight());

    QWidget* done = slot->card()->findChild<QWidget*>(QStringLiteral("closeButton"));
    ASSERT_NE(done, nullptr);
    clickThroughTheServer(*done);
    ASSERT_TRUE(waitFor([&] { return !slot->isVisible() && slot->card() == nullptr; }));
    EXPECT_EQ(assistant->inWindowPanel(), std::nullopt);
}

TEST(PermissionCardX11, NoSettingsProgramMeansNoCard) {
    x11App();
    test::TempDir empty("vz-no-settings");
    auto assistant =
        PermissionAssistantFactory::make({{{QString::fromStdString(empty.path().string())}}, {}});
    QSignalSpy missing(assistant.get(), &PermissionAssistant::soundSettingsMissing);
    assistant->present(PermissionPanel::microphone, QRect(10, 10, 80, 30));
    EXPECT_EQ(missing.count(), 1);
    EXPECT_FALSE(assistant->isTracking());
    EXPECT_EQ(assistant->inWindowPanel(), std::nullopt);
    // No tracking runs, so only work already queued could still bring a card: let it run.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(overlayPanel(), nullptr);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
