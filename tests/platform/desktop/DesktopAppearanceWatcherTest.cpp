/*
 * Tests DesktopAppearanceWatcher against a FakeDesktopPortal served on a private session bus that
 * each test starts afresh. Each case starts a portal on that bus, gives it settings, and only then
 * builds a watcher through settledWatcher, which waits for the watcher's first answers before
 * scheme() and reduceMotion() are read. The tests cover how color-scheme values map to a scheme,
 * which reduced-motion source wins, live changes reported through the changed signal, and the
 * VZ_APPEARANCE and VZ_REDUCE_MOTION environment overrides.
 */
#include "platform/desktop/DesktopAppearanceWatcher.h"

#include "support/FakeDesktopPortal.h"
#include "support/PrivateSessionBus.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestApplication.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::FakeDesktopPortal;

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnome = QStringLiteral("org.gnome.desktop.interface");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");

class DesktopAppearanceWatcherTest : public ::testing::Test {
protected:
    // The shared test application must exist before any bus connection or QSignalSpy is made.
    static void SetUpTestSuite() { test::testApplication(); }

    void SetUp() override {
        std::string error;
        // A new bus for each test, so no portal or setting from an earlier test can be seen.
        m_bus = test::PrivateSessionBus::start(error);
        ASSERT_TRUE(m_bus) << error;
    }

    QString address() const { return QString::fromStdString(m_bus->address()); }

    // A watcher on the private bus once it has every first answer.
    std::unique_ptr<DesktopAppearanceWatcher> settledWatcher() {
        // Connection names are process-wide: never reuse one from an earlier bus.
        static int count = 0;
        const auto connection =
            QDBusConnection::connectToBus(address(), QStringLiteral("watcher-%1").arg(++count));
        auto watcher = std::make_unique<DesktopAppearanceWatcher>(connection);
        // The spy is only made when the watcher is not yet ready; a 5 s timeout records a failure
        // but still returns the watcher, so the caller's expectation then reports the wrong value.
        if (!watcher->isReady()) {
            QSignalSpy ready(watcher.get(), &DesktopAppearanceWatcher::ready);
            EXPECT_TRUE(ready.wait(5000));
        }
        return watcher;
    }

    std::unique_ptr<test::PrivateSessionBus> m_bus;
};

// Only the unsigned value 1 means dark: 0, 2, the string "1" and an absent setting all come out
// light. The second case repeats the first with false as the portal's second constructor argument,
// and must still give dark.
TEST_F(DesktopAppearanceWatcherTest, ColourSchemeOneAloneIsDark) {
    const struct {
        const char* name;
        std::function<void(FakeDesktopPortal&)> setUp;
        bool withReadOne;
        AppAppearanceScheme expected;
    } cases[] = {
        {"one", [](auto& p) { p.set(kAppearance, "color-scheme", QVariant::fromValue(1U)); }, true,
         AppAppearanceScheme::dark},
        {"one through Read", [](auto& p) { p.set(kAppearance, "color-scheme", QVariant::fromValue(1U)); },
         false, AppAppearanceScheme::dark},
        {"zero", [](auto& p) { p.set(kAppearance, "color-scheme", QVariant::fromValue(0U)); }, true,
         AppAppearanceScheme::light},
        {"two", [](auto& p) { p.set(kAppearance, "color-scheme", QVariant::fromValue(2U)); }, true,
         AppAppearanceScheme::light},
        {"a string", [](auto& p) { p.set(kAppearance, "color-scheme", QStringLiteral("1")); }, true,
         AppAppearanceScheme::light},
        {"not set", [](auto&) {}, true, AppAppearanceScheme::light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own portal, destroyed at the end of the iteration, so the next case
        // starts with no settings.
        FakeDesktopPortal portal(address(), c.withReadOne);
        ASSERT_TRUE(portal.isServing());
        c.setUp(portal);
        EXPECT_EQ(settledWatcher()->scheme(), c.expected);
    }
}

// Nothing serves the portal on the private bus here, so both defaults must come from the watcher
// alone.
TEST_F(DesktopAppearanceWatcherTest, NoPortalMeansLightAndFullMotion) {
    const auto watcher = settledWatcher();
    EXPECT_EQ(watcher->scheme(), AppAppearanceScheme::light);
    EXPECT_FALSE(watcher->reduceMotion());
}

// Sources are tried in order: the portal's reduced-motion, then GNOME's enable-animations, then
// KDE's AnimationDurationFactor. The first one present decides even when it says motion is on, and
// for KDE only a factor of 0 counts as reduced, not 0.5.
TEST_F(DesktopAppearanceWatcherTest, ReduceMotionFromTheFirstSettingPresent) {
    const struct {
        const char* name;
        std::function<void(FakeDesktopPortal&)> setUp;
        bool expected;
    } cases[] = {
        {"portal on", [](auto& p) { p.set(kAppearance, "reduced-motion", QVariant::fromValue(1U)); }, true},
        {"portal off beats GNOME",
         [](auto& p) {
             p.set(kAppearance, "reduced-motion", QVariant::fromValue(0U));
             p.set(kGnome, "enable-animations", false);
         },
         false},
        {"GNOME animations off", [](auto& p) { p.set(kGnome, "enable-animations", false); }, true},
        {"GNOME on beats KDE",
         [](auto& p) {
             p.set(kGnome, "enable-animations", true);
             p.set(kKde, "AnimationDurationFactor", 0.0);
         },
         false},
        {"KDE factor zero", [](auto& p) { p.set(kKde, "AnimationDurationFactor", 0.0); }, true},
        {"KDE factor half", [](auto& p) { p.set(kKde, "AnimationDurationFactor", 0.5); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDesktopPortal portal(address());
        c.setUp(portal);
        EXPECT_EQ(settledWatcher()->reduceMotion(), c.expected);
    }
}

TEST_F(DesktopAppearanceWatcherTest, FollowsSettingChanged) {
    FakeDesktopPortal portal(address());
    portal.set(kAppearance, "color-scheme", QVariant::fromValue(0U));
    const auto watcher = settledWatcher();
    ASSERT_EQ(watcher->scheme(), AppAppearanceScheme::light);
    QSignalSpy changed(watcher.get(), &DesktopAppearanceWatcher::changed);
    // Set before the watcher exists, the value is read at start; this change comes after, so it
    // must arrive as a signal.
    portal.change(kAppearance, "color-scheme", QVariant::fromValue(1U));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(watcher->scheme(), AppAppearanceScheme::dark);
    portal.change(kAppearance, "reduced-motion", QVariant::fromValue(1U));
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(watcher->reduceMotion());
}

// Each override block builds its own watcher after the variables are set, so the environment is
// read at construction.
TEST_F(DesktopAppearanceWatcherTest, EnvironmentOverridesWin) {
    FakeDesktopPortal portal(address());
    portal.set(kAppearance, "color-scheme", QVariant::fromValue(1U));
    portal.set(kAppearance, "reduced-motion", QVariant::fromValue(1U));
    {
        test::ScopedEnvironmentVariable appearance("VZ_APPEARANCE", "light");
        test::ScopedEnvironmentVariable motion("VZ_REDUCE_MOTION", "0");
        const auto watcher = settledWatcher();
        EXPECT_EQ(watcher->scheme(), AppAppearanceScheme::light);
        EXPECT_FALSE(watcher->reduceMotion());
        portal.change(kAppearance, "color-scheme", QVariant::fromValue(1U));
        // Lets the change notification be delivered; the scheme stays light because the override
        // still wins.
        QCoreApplication::processEvents();
        EXPECT_EQ(watcher->scheme(), AppAppearanceScheme::light);
    }
    {
        // Unknown override values are ignored.
        test::ScopedEnvironmentVariable appearance("VZ_APPEARANCE", "blue");
        // The unknown value "blue" is ignored, so the portal's 1 decides: dark.
        EXPECT_EQ(settledWatcher()->scheme(), AppAppearanceScheme::dark);
    }
    portal.set(kAppearance, "color-scheme", QVariant::fromValue(0U));
    // The reverse of the first block: the override gives dark although the portal now says 0.
    test::ScopedEnvironmentVariable appearance("VZ_APPEARANCE", "dark");
    EXPECT_EQ(settledWatcher()->scheme(), AppAppearanceScheme::dark);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
