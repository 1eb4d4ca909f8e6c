#include "support/XvfbDisplay.h"
#include "ui/theme/Theme.h"
#include "ui/window/ScreenFrame.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vz {
namespace {

TEST(ScreenFrameX11, ButtonRectangleOnTheScreen) {
    std::string error;
    const auto display = test::XvfbDisplay::start(error);
    ASSERT_TRUE(display) << error;
    ::setenv("DISPLAY", display->display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "screen-frame-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry().topLeft() != QPoint(0, 0); }, 5000));
    const auto frame = globalFrame(*button);
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->size(), button->size());
    EXPECT_EQ(frame->topLeft(), window.geometry().topLeft() + button->pos());
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(*frame));
    window.hide();
    EXPECT_EQ(globalFrame(*button), std::nullopt);
}

} // namespace
} // namespace vz
