// On a real X server the guide's "Open" hands the request the pressed button's rectangle on the
// screen, so the permission card can start beside it.
#include "support/GuiApp.h"
#include "ui/controls/GlassButton.h"
#include "ui/setup/PermissionGuideView.h"
#include "ui/setup/PermissionStatusCard.h"

#include "../../app/model/ReadinessAlone.h"
#include "SetupFixture.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;

TEST(PermissionGuideX11, OpenHandsTheButtonsRectangleToTheRequest) {
    test::guiApp({.display = test::TestApplicationOptions::Display::privateX11});
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    auto assistant = std::make_shared<test::RecordingPermissionAssistant>();
    // What the area reads at every refresh, too.
    test::ReadinessAlone area{
        {.permissions = {CapturePermissionValue::denied, CapturePermissionValue::denied},
         .assistant = assistant}};

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(24, 30, 24, 30);
    auto* guide = new PermissionGuideView(*area.readiness);
    layout->addWidget(guide);
    window.resize(820, 320);
    window.move(120, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 20000));
    ASSERT_TRUE(test::waitUntil([&] { return window.geometry().topLeft() != QPoint(0, 0); }, 15000ms));

    for (PermissionStatusCard* card : {guide->microphoneCard(), guide->systemAudioCard()}) {
        GlassButton* button = card->actionButton();
        ASSERT_NE(button, nullptr);
        const QRect body = button->bodyRect().toAlignedRect();
        const QRect expected(button->mapToGlobal(body.topLeft()), body.size());
        QTest::mouseClick(button, Qt::LeftButton, {}, body.center());
        ASSERT_FALSE(assistant->requests.empty());
        const auto& request = assistant->requests.back();
        ASSERT_TRUE(request.sourceFrame.has_value());
        EXPECT_EQ(*request.sourceFrame, expected);
        EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(*request.sourceFrame));
        EXPECT_TRUE(window.geometry().contains(*request.sourceFrame));
    }
    ASSERT_EQ(assistant->requests.size(), 2u);
    EXPECT_EQ(assistant->requests[0].panel, PermissionAssisting::Panel::microphone);
    EXPECT_EQ(assistant->requests[1].panel, PermissionAssisting::Panel::screenRecording);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
