/*
 * Runs a window under a private X11 display and checks that globalFrame gives a button's rectangle
 * in screen coordinates only while the button is on the screen. The test waits for the window
 * manager to settle the window's position before it compares the frame with the window geometry.
 * It then hides the window and expects the frame to be gone.
 */
#include "support/TestApplication.h"
#include "ui/theme/Theme.h"
#include "ui/window/ScreenFrame.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

TEST(ScreenFrameX11, ButtonRectangleOnTheScreen) {
    test::testApplication<QApplication>({.display = test::TestApplicationOptions::Display::privateX11});
    // The checks below only make sense on the xcb platform, so any other platform stops the test
    // here.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(30, 40, 30, 40);
    auto* button = new QPushButton(QStringLiteral("Open"), &window);
    layout->addWidget(button);
    window.resize(300, 200);
    window.move(200, 150);
    EXPECT_EQ(globalFrame(*button), std::nullopt); // not shown yet
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window manager places the frame; wait until the window has its final position.
    ASSERT_TRUE(test::waitUntil([&] { return window.geometry().topLeft() != QPoint(0, 0); }, 5000ms));
    const auto frame = globalFrame(*button);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), button->size());
    // The layout margins of 30 and 40 put the button at (30, 40) inside the window, and the frame
    // is offset from the window's position by that amount.
    EXPECT_EQ(frame->topLeft(), window.geometry().topLeft() + button->pos());
    // The frame has to lie inside the 1280 x 800 area the test expects of the private display.
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(*frame));
    window.hide();
    // Hiding the window takes the frame away again.
    EXPECT_EQ(globalFrame(*button), std::nullopt);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
