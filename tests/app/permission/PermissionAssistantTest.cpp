/*
 * Drives PermissionAssistant through fakes for every service it takes: opening the settings,
 * finding the settings window, making card surfaces, the clock and timers. The fixture records
 * each request, so the tests can trace it. The assistant opens the settings and makes a card.
 * Tracking ticks look for the window, which sets off the card's flight, its following, its fade on
 * loss and, after about two seconds without a window, the fallback into the application's own
 * window. The tests move the fake clock by hand and tick the timers themselves. Tracking is told
 * apart from animation only by the timer's interval.
 */
#include "app/model/ManualTimer.h"
#include "app/model/ReadinessAlone.h"
#include "app/permission/FakeOverlaySurface.h"
#include "app/permission/PermissionAssistant.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakeOverlaySurface;
using test::ManualTimer;
using test::OverlaySurfaceLog;

// The assistant's handle on a timer the fixture keeps.
class LentTimer final : public RepeatingTimer {
public:
    // Holds a reference only; the ManualTimer stays owned by the fixture, so the test can inspect
    // it after the assistant drops this handle.
    explicit LentTimer(ManualTimer& timer) : m_timer(timer) {}
    // Stopping on destruction lets a discarded timer stay in the fixture's lists without ever
    // ticking again.
    ~LentTimer() override { m_timer.stop(); }
    // Copies would each stop the same timer when destroyed, so copying is ruled out.
    LentTimer(const LentTimer&) = delete;
    LentTimer& operator=(const LentTimer&) = delete;

    void start(double intervalSeconds, std::function<void()> onTick) override {
        m_timer.start(intervalSeconds, std::move(onTick));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    ManualTimer& m_timer;
};

// An assistant on fakes: the settings program, the window it opens and the cards' windows are all
// in the test's hands.
struct AssistantFixture {
    double now = 50;
    bool settingsProgramExists = true;
    std::vector<PermissionPanel> opened;
    std::optional<SettingsWindowSnapshot> settingsWindow;
    bool canLocate = true;
    // Every timer the assistant asked for, kept here so that the tests can still look at one its
    // owner has let go of (it is then stopped).
    std::vector<std::unique_ptr<ManualTimer>> ownedTimers;
    // Raw views into ownedTimers, in creation order; trackingTimer and finishAnimations scan
    // these.
    std::vector<ManualTimer*> timers;
    std::vector<std::shared_ptr<OverlaySurfaceLog>> cards;
    std::vector<std::function<void()>> closeActions;
    // Index i matches cards[i] and closeActions[i], since makeSurface pushes onto all three
    // together.
    std::vector<bool> soundServerRunning; // as each card was made
    std::unique_ptr<PermissionAssistant> assistant;

    // Ensures an application object exists before anything needing the event loop is built.
    AssistantFixture() { test::testApplication(); }
    // The assistant closes its card with a fade, which keeps the card's controller until the fade
    // ends and the event loop lets go of it: both run here, as the application's timers and loop
    // would.
    ~AssistantFixture() {
        // Order matters: dropping the assistant starts the closing fade, the ticks finish it, and
        // only then can posted events release the controller.
        assistant.reset();
        finishAnimations();
        test::drainPostedEvents();
    }

    PermissionAssistant& make() {
        PermissionAssistant::Services services;
        // Every request is logged. The return value tells the assistant whether a settings program
        // was there to open; false leads to the missing-settings banner.
        services.openSettings = [this](PermissionPanel panel) {
            opened.push_back(panel);
            return settingsProgramExists;
        };
        // Leaving locateSettingsWindow empty stands for a system without a window list; the
        // assistant then goes straight to the in-window card and makes no surface.
        if (canLocate) {
            services.locateSettingsWindow = [this] { return settingsWindow; };
        }
        // Each card gets a fresh log that the fixture keeps. The close callback is saved so a test
        // can press the card's Done button by calling it.
        services.makeSurface = [this](const PermissionHostApp&, PermissionPanel, bool running,
                                      std::function<void()> onClose) {
            soundServerRunning.push_back(running);
            cards.push_back(std::make_shared<OverlaySurfaceLog>());
            closeActions.push_back(std::move(onClose));
            return std::make_unique<FakeOverlaySurface>(cards.back());
        };
        services.hostApp = [] { return PermissionHostApp{QStringLiteral("Parlo"), {}}; };
        services.clock = [this] { return now; };
        // The assistant gets a LentTimer, while the fixture keeps the ManualTimer itself.
        services.timerFactory = [this]() -> std::unique_ptr<RepeatingTimer> {
            ownedTimers.push_back(std::make_unique<ManualTimer>());
            timers.push_back(ownedTimers.back().get());
            return std::make_unique<LentTimer>(*timers.back());
        };
        assistant = std::make_unique<PermissionAssistant>(std::move(services));
        return *assistant;
    }

    // Picks the first active timer running at the tracking interval; returns null once tracking
    // has stopped.
    ManualTimer* trackingTimer() const {
        for (ManualTimer* timer : timers) {
            if (timer->isActive() && timer->interval() == PermissionAssistant::kTrackingIntervalSeconds) {
                return timer;
            }
        }
        return nullptr;
    }
    // Runs every live animation timer until it stops, with the clock moving on.
    void finishAnimations() {
        // 100 steps of 1/60 s move the clock about 1.67 s, longer than the flight or the fade
        // tested here, so every animation reaches its end.
        for (int step = 0; step < 100; ++step) {
            now += 1.0 / 60;
            for (ManualTimer* timer : timers) {
                // Tracking is skipped so that finishing animations never also makes the assistant
                // look for the window again.
                if (timer->isActive() && timer->interval() != PermissionAssistant::kTrackingIntervalSeconds) {
                    timer->tick();
                }
            }
        }
    }
    // The 0.15 s default is one tracking interval as these tests use it; a larger step lets a
    // single tick jump past a deadline.
    void trackingTick(double seconds = 0.15) {
        now += seconds;
        if (ManualTimer* timer = trackingTimer()) {
            timer->tick();
        }
    }
};

// Settings window frame then the screen's visible area. kCardFrame is where the placement puts the
// card for it: centred x = 100 + (715 − 540) / 2 = 187.5, and y = 675 − 14 − 136 = 525.
const SettingsWindowSnapshot kWindow{{100, 75, 715, 600}, {0, 0, 1440, 875}};
const QRectF kCardFrame{187.5, 525, 540, 136};

TEST(PermissionAssistant, CardFliesInOnceTheWindowIsFoundThenFollowsAndHides) {
    AssistantFixture f;
    PermissionAssistant& assistant = f.make();
    // The source rectangle is where the card's flight will start once the window is found.
    assistant.present(PermissionPanel::microphone, QRect(10, 20, 90, 30));
    EXPECT_EQ(f.opened, std::vector<PermissionPanel>{PermissionPanel::microphone});
    ASSERT_EQ(f.cards.size(), 1u);
    ASSERT_TRUE(assistant.isTracking());
    // The settings are not in front yet: nothing shows.
    EXPECT_FALSE(f.cards[0]->visible);

    f.settingsWindow = kWindow;
    // The first tick that finds the window starts the flight at the source rectangle, which the
    // frame check below confirms.
    f.trackingTick();
    EXPECT_TRUE(f.cards[0]->visible);
    EXPECT_TRUE(assistant.overlayController()->isLaunching());
    EXPECT_EQ(f.cards[0]->frame, QRectF(10, 20, 90, 30));
    f.finishAnimations();
    EXPECT_EQ(f.cards[0]->frame, kCardFrame);

    // Another application in front: the card fades out; back again: in place, without a flight.
    f.settingsWindow.reset();
    f.trackingTick();
    f.finishAnimations();
    EXPECT_FALSE(f.cards[0]->visible);
    // The window moved 100 to the left, so the card returns at 187.5 − 100 = 87.5 with the same y,
    // fully opaque and without a flight.
    f.settingsWindow = SettingsWindowSnapshot{{0, 75, 715, 600}, {0, 0, 1440, 875}};
    assistant.refreshOverlayPosition(); // the active window changed
    EXPECT_TRUE(f.cards[0]->visible);
    EXPECT_FALSE(assistant.overlayController()->isLaunching());
    EXPECT_EQ(f.cards[0]->alpha, 1);
    EXPECT_EQ(f.cards[0]->frame, QRectF(87.5, 525, 540, 136));
    // Long after the first look the card is still on the window, not in ours.
    f.trackingTick(5);
    EXPECT_EQ(assistant.inWindowPanel(), std::nullopt);
}

TEST(PermissionAssistant, DoneButtonDismissesAndTheCardFadesAndCloses) {
    AssistantFixture f;
    PermissionAssistant& assistant = f.make();
    f.settingsWindow = kWindow;
    assistant.present(PermissionPanel::screenRecording, std::nullopt);
    ASSERT_EQ(f.cards.size(), 1u);
    EXPECT_EQ(f.opened, std::vector<PermissionPanel>{PermissionPanel::screenRecording});
    // Found at the first look, without a source frame: shown in place at full alpha.
    EXPECT_EQ(f.cards[0]->frame, kCardFrame);
    EXPECT_EQ(f.cards[0]->alpha, 1);

    // Same path as the card's Done button: the onClose callback handed to makeSurface.
    f.closeActions[0]();
    EXPECT_FALSE(assistant.isTracking());
    EXPECT_EQ(assistant.overlayController(), nullptr);
    // The assistant has already let go, but the surface lives on until its fade ends.
    EXPECT_FALSE(f.cards[0]->destroyed);
    f.finishAnimations();
    EXPECT_TRUE(f.cards[0]->destroyed);
    EXPECT_FALSE(f.cards[0]->visible);
    // Lets the deferred release of the closed controller run inside the test.
    QCoreApplication::processEvents();
    // Safe when nothing is shown.
    assistant.dismiss();
}

TEST(PermissionAssistant, SecondPresentReplacesTheCard) {
    AssistantFixture f;
    PermissionAssistant& assistant = f.make();
    f.settingsWindow = kWindow;
    assistant.present(PermissionPanel::microphone, std::nullopt);
    // The second present replaces the first card and starts a flight for the new one; the old card
    // fades out and is destroyed.
    assistant.present(PermissionPanel::screenRecording, QRect(5, 5, 50, 20));
    ASSERT_EQ(f.cards.size(), 2u);
    EXPECT_EQ(f.opened.back(), PermissionPanel::screenRecording);
    EXPECT_TRUE(assistant.overlayController()->isLaunching());
    f.finishAnimations();
    EXPECT_TRUE(f.cards[0]->destroyed);
    EXPECT_FALSE(f.cards[1]->destroyed);
    EXPECT_EQ(f.cards[1]->frame, kCardFrame);
    QCoreApplication::processEvents();
}

TEST(PermissionAssistant, NoWindowWithinTwoSecondsShowsTheCardInOurWindow) {
    AssistantFixture f;
    PermissionAssistant& assistant = f.make();
    QSignalSpy changed(&assistant, &PermissionAssistant::inWindowPanelChanged);
    assistant.present(PermissionPanel::microphone, QRect(10, 20, 90, 30));
    // 1.9 s after present the window still counts as possibly coming.
    f.trackingTick(1.9);
    EXPECT_EQ(assistant.inWindowPanel(), std::nullopt);
    // Now 2.05 s have passed, past two seconds: the card switches to the in-window panel, the
    // signal fires once and tracking stops.
    f.trackingTick(0.15);
    EXPECT_EQ(assistant.inWindowPanel(), PermissionPanel::microphone);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(assistant.isTracking());
    f.finishAnimations();
    EXPECT_TRUE(f.cards[0]->destroyed);
    EXPECT_FALSE(f.cards[0]->visible);

    // Clearing the in-window panel emits the change signal a second time.
    assistant.dismiss();
    EXPECT_EQ(assistant.inWindowPanel(), std::nullopt);
    EXPECT_EQ(changed.count(), 2);
    QCoreApplication::processEvents();
}

TEST(PermissionAssistant, WithoutAWindowListTheCardGoesIntoOurWindowAtOnce) {
    AssistantFixture f;
    f.canLocate = false;
    PermissionAssistant& assistant = f.make();
    assistant.present(PermissionPanel::screenRecording, QRect(10, 20, 90, 30));
    EXPECT_EQ(assistant.inWindowPanel(), PermissionPanel::screenRecording);
    // No surface is ever made, yet the settings were still opened once.
    EXPECT_TRUE(f.cards.empty());
    EXPECT_FALSE(assistant.isTracking());
    EXPECT_EQ(f.opened.size(), 1u);
}

TEST(PermissionAssistant, NoSettingsProgramGivesTheBannerAndNoCard) {
    struct Case {
        std::vector<std::string> languages;
        const char* banner;
    };
    const Case cases[] = {
        {{"en-US"}, "No sound settings program was found."},
        {{"pt-BR"}, "Nenhum programa de configurações de som foi encontrado."},
        {{"es-ES"}, "No se encontró ningún programa de configuración de sonido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        AssistantFixture f;
        f.settingsProgramExists = false;
        // The fixture already owns the assistant; the no-op deleter lets the shared_ptr hand it on
        // without deleting it a second time.
        auto assistant = std::shared_ptr<PermissionAssistant>(&f.make(), [](PermissionAssistant*) {});
        test::ReadinessAlone area({.languages = c.languages, .assistant = assistant});
        assistant->attach(
            *area.readiness, [&area](const QString& message) { area.banners.push_back(message); },
            area.language);
        QSignalSpy missing(assistant.get(), &PermissionAssistant::soundSettingsMissing);
        // With no settings program to open, this request ends in exactly one banner, in the area's
        // language, plus one soundSettingsMissing signal, and no card or tracking.
        area.readiness->requestMicrophoneAccess(QRect(1, 2, 3, 4));
        EXPECT_EQ(area.banners, std::vector<QString>{QString::fromUtf8(c.banner)});
        EXPECT_EQ(missing.count(), 1);
        EXPECT_TRUE(f.cards.empty());
        EXPECT_FALSE(assistant->isTracking());
        EXPECT_EQ(assistant->inWindowPanel(), std::nullopt);
    }
}

// Restricted access means that no sound server runs: the card is told so, for either page.
TEST(PermissionAssistant, TheCardIsToldWhenNoSoundServerRuns) {
    using V = CapturePermissionValue;
    const struct {
        CapturePermissionState permissions;
        // The running flag handed to makeSurface for the microphone card and then for the
        // system-audio card.
        bool microphone; // what the card of each page hears
        bool systemAudio;
    } cases[] = {
        {{V::restricted, V::restricted}, false, false},
        {{V::denied, V::denied}, true, true},
        {{V::authorized, V::denied}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.permissions.microphone)));
        AssistantFixture f;
        auto assistant = std::shared_ptr<PermissionAssistant>(&f.make(), [](PermissionAssistant*) {});
        test::ReadinessAlone area({.permissions = c.permissions, .assistant = assistant});
        assistant->attach(*area.readiness, nullptr, area.language);
        area.readiness->setCapturePermissions(c.permissions);
        assistant->present(PermissionPanel::microphone, std::nullopt);
        assistant->present(PermissionPanel::screenRecording, std::nullopt);
        // Only restricted access reports no sound server, and it does so for both pages; denied or
        // mixed states count as running.
        EXPECT_EQ(f.soundServerRunning, (std::vector<bool>{c.microphone, c.systemAudio}));
        // The assistant's own flag follows the permissions last set, here matching the
        // system-audio case.
        EXPECT_EQ(assistant->soundServerRunning(), c.systemAudio);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
