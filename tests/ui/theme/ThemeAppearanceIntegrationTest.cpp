/*
 * Runs a fake desktop portal on a private session bus, points a DesktopAppearanceWatcher at it,
 * and makes the Theme follow the watcher. It then checks that a single color-scheme change
 * restyles the existing widgets in place. With scheme 1, the glass background and the
 * application's window palette are dark. Changing the scheme to 0 must emit one watcher change and
 * one theme change, turn both light, change the button's stroke, and keep the same button as the
 * background's child.
 */
#include "core/theme/AppTheme.h"
#include "platform/desktop/DesktopAppearanceWatcher.h"
#include "support/FakeDesktopPortal.h"
#include "support/GuiApp.h"
#include "support/PrivateSessionBus.h"
#include "ui/controls/GlassButton.h"
#include "ui/window/AppLiquidGlassBackground.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// Samples the middle pixel of a grab; the tests treat a value below 0.25 as dark and above 0.75 as
// light.
double lightness(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2).lightnessF();
}

TEST(ThemeAppearance, PortalSchemeRecoloursTheSameWidgets) {
    test::guiApp();
    std::string error;
    const auto bus = test::PrivateSessionBus::start(error);
    ASSERT_TRUE(bus) << error;
    const QString address = QString::fromStdString(bus->address());
    test::FakeDesktopPortal portal(address);
    portal.set(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(1U));

    // Connects to the private bus under its own connection name, and the theme follows the watcher
    // only after the watcher has signalled ready.
    DesktopAppearanceWatcher watcher(QDBusConnection::connectToBus(address, QStringLiteral("theme-watcher")));
    QSignalSpy ready(&watcher, &DesktopAppearanceWatcher::ready);
    ASSERT_TRUE(ready.wait(5000));
    Theme::instance().follow(watcher);

    AppLiquidGlassBackground background;
    background.resize(200, 120);
    GlassButton* button = new GlassButton(
        QStringLiteral("Go"), {AppTheme::accent, GlassButtonStyle::Prominence::secondary}, &background);
    button->setGeometry(10, 10, 100, 40);
    EXPECT_LT(lightness(background), 0.25);
    const QColor darkWindow = QApplication::palette().color(QPalette::Window);
    EXPECT_LT(darkWindow.lightnessF(), 0.25);
    const QColor darkStroke = button->look().stroke;

    QSignalSpy watcherChanged(&watcher, &DesktopAppearanceWatcher::changed);
    QSignalSpy changed(&Theme::instance(), &Theme::changed);
    portal.change(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(0U));
    // Theme::changed arrives only after the portal change is processed, so the test waits up to
    // five seconds for it before checking colours.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(watcherChanged.count(), 1);
    EXPECT_GT(lightness(background), 0.75);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightnessF(), 0.75);
    EXPECT_NE(button->look().stroke, darkStroke);
    EXPECT_EQ(background.findChild<GlassButton*>(), button);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
