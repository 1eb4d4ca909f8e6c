/*
 * Tests the widgets and helpers that make up the window's look: title handling by
 * WindowChromePolicy, the PaneSurface overlay that cuts a pane's corners, ThemedScrollArea's
 * floating scroll bars, globalFrame without an X11 display, and when Spinner animates. The fixture
 * sets the light appearance with the second argument false before each test. The spinner test
 * shows that this setting allows motion, so every test starts from the same theme state.
 */
#include "core/theme/AppTheme.h"
#include "support/GuiApp.h"
#include "ui/controls/Spinner.h"
#include "ui/window/AppLiquidGlassBackground.h"
#include "ui/window/PaneSurface.h"
#include "ui/window/ScreenFrame.h"
#include "ui/window/ThemedScrollArea.h"
#include "ui/window/WindowChromePolicy.h"

#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

class WindowSurfacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    }
};

TEST_F(WindowSurfacesTest, ChromeSetsOnlyAGivenTitle) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Before"));
    const auto flags = window.windowFlags();
    // With no title given, apply leaves the existing title unchanged.
    WindowChromePolicy::apply(window, std::nullopt);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Before"));
    WindowChromePolicy::apply(window, QStringLiteral("Settings"));
    // Applying the same title twice changes neither the title nor the window flags.
    WindowChromePolicy::apply(window, QStringLiteral("Settings"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window.windowFlags(), flags);
}

TEST_F(WindowSurfacesTest, PaneCornersShowTheWindowBackgroundAndPassClicks) {
    AppLiquidGlassBackground window;
    window.resize(300, 200);
    auto* pane = new QWidget(&window);
    pane->setGeometry(20, 20, 200, 150);
    pane->setAutoFillBackground(true);
    QPalette red = pane->palette();
    red.setColor(QPalette::Window, Qt::red);
    pane->setPalette(red);
    // The surface is attached before the button is added, so the check below shows that it moves
    // back on top of children added later.
    PaneSurface* surface = paneSurface(pane);
    auto* late = new QPushButton(QStringLiteral("Late"), pane);
    late->setGeometry(0, 0, 200, 150);
    late->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(surface->geometry(), pane->rect());
    // The surface lets clicks fall through to the pane's children.
    EXPECT_TRUE(surface->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(pane->children().last(), surface); // stays above children added later
    pane->resize(180, 140);
    // The surface follows the pane's size when the pane is resized.
    EXPECT_EQ(surface->geometry(), pane->rect());

    const QImage image = window.grab().toImage();
    // (21, 21) is one pixel inside the pane's top-left corner. It has to show the window
    // background sampled at (5, 5), within a tolerance of 4, rather than the pane's red.
    const QColor corner = image.pixelColor(21, 21);
    const QColor background = image.pixelColor(5, 5);
    EXPECT_TRUE(test::near(corner, background, 4)) << corner.name().toStdString();
    const QColor middle = image.pixelColor(110, 90);
    // The middle of the pane still shows the pane itself.
    EXPECT_NE(middle, background);
}

TEST_F(WindowSurfacesTest, ScrollBarsFloatOverTheContent) {
    ThemedScrollArea area(Qt::Vertical, true);
    auto* content = new QWidget;
    content->setMinimumSize(100, 2000);
    area.setContent(content);
    area.resize(200, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    EXPECT_TRUE(area.style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, area.verticalScrollBar()));
    // Transient bars take no room from the viewport.
    EXPECT_EQ(area.viewport()->width(), area.width());
    EXPECT_EQ(area.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Neither the content nor the viewport paints a background, so the window's surface shows
    // through.
    EXPECT_FALSE(content->autoFillBackground());
    EXPECT_FALSE(area.viewport()->autoFillBackground());

    // A false second argument turns the vertical bar off completely.
    ThemedScrollArea hidden(Qt::Vertical, false);
    EXPECT_EQ(hidden.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(WindowSurfacesTest, NoGlobalFrameOffscreen) {
    QPushButton button(QStringLiteral("Open"));
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Unlike the X11 test, a button that is shown and exposed still has no frame under the
    // application guiApp sets up.
    EXPECT_EQ(globalFrame(button), std::nullopt);
}

TEST_F(WindowSurfacesTest, SpinnerTicksOnlyWhileShownAndMotionAllowed) {
    QWidget window;
    auto* spinner = new Spinner(16, &window);
    // A spinner that has never been shown does not tick.
    EXPECT_FALSE(spinner->isTicking());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(spinner->isTicking());
    // Minimising stops the ticking, and restoring the window starts it again.
    window.showMinimized();
    EXPECT_FALSE(spinner->isTicking());
    window.showNormal();
    EXPECT_TRUE(spinner->isTicking());
    // With the second appearance argument true the spinner stops while it stays visible.
    Theme::instance().setAppearance(AppAppearanceScheme::light, true);
    EXPECT_FALSE(spinner->isTicking());
    // Motion is turned back on before the window is hidden, so the fixture state is restored for
    // later tests.
    Theme::instance().setAppearance(AppAppearanceScheme::light, false);
    window.hide();
    EXPECT_FALSE(spinner->isTicking());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
