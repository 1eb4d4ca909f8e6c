// The model on a private sound server: microphones and outputs that come and go reach it
// without being asked for.
#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "FakeSoundServerMonitor.h"
#include "QtPrinters.h"
#include "app/model/PulseSoundServerMonitoring.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace vz {
namespace {

using namespace std::chrono_literals;
using V = CapturePermissionValue;

class AppModelSoundServerIntegrationTest : public test::SoundServerTest {
protected:
    static void SetUpTestSuite() {
        test::SoundServerTest::SetUpTestSuite();
        static int argc = 1;
        static char name[] = "model-sound-server-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    // Runs the main thread's events until `holds`, up to a generous deadline.
    template <typename Condition> static bool waitFor(Condition holds) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!holds() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        }
        return holds();
    }
};

bool listed(const AppModel& model, const std::string& id) {
    return std::ranges::any_of(model.audioInputs(),
                               [&](const AudioInputDevice& input) { return input.id == id; });
}

TEST_F(AppModelSoundServerIntegrationTest, MicrophonesAndOutputsFollowTheServer) {
    ASSERT_TRUE(server->pactl(
        {"load-module", "module-null-source", "source_name=vz_extra", "description=ExtraMicrophone"}));
    test::AppModelFixture fixture;
    fixture.settings->setValue(QString::fromLatin1(AppModel::kSelectedMicrophoneKey),
                               QStringLiteral("vz_extra"));
    auto monitoring = std::make_shared<PulseSoundServerMonitoring>();
    auto assistant = std::make_shared<test::FakePermissionAssistant>();
    AppModelDependencies deps = fixture.dependencies();
    deps.capturePermissionProvider = nullptr;
    deps.soundServerMonitor = monitoring;
    deps.permissionAssistant = assistant;
    auto created = AppModel::create(std::move(deps));
    ASSERT_TRUE(created);
    auto model = std::move(*created);

    ASSERT_TRUE(waitFor([&] { return listed(*model, "vz_extra"); }));
    EXPECT_EQ(model->selectedMicrophoneID(), QStringLiteral("vz_extra"));
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    ASSERT_TRUE(server->pactl({"unload-module", "module-null-source"}));
    ASSERT_TRUE(waitFor([&] { return !listed(*model, "vz_extra"); }));
    EXPECT_EQ(model->selectedMicrophoneID(), QStringLiteral("system-default"));
    EXPECT_EQ(fixture.settings->value(QString::fromLatin1(AppModel::kSelectedMicrophoneKey)),
              QStringLiteral("system-default"));
    ASSERT_TRUE(model->bannerMessage().has_value());
    model->setBannerMessage(std::nullopt);

    // No output left: system audio cannot be captured and the guide stays up. (The unload took
    // every null source, the server's own microphone too, so only system audio is recorded.)
    model->setSelectedSourceMode(SourceMode::systemAudio);
    ASSERT_TRUE(server->pactl({"unload-module", "module-null-sink"}));
    ASSERT_TRUE(waitFor([&] { return model->capturePermissions().screenRecording == V::denied; }));
    model->setShowPermissionGuide(true);
    ASSERT_NE(fixture.lastTimer, nullptr);
    EXPECT_TRUE(fixture.lastTimer->isActive());

    fixture.lastTimer = nullptr;
    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=vz_new_output"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "vz_new_output"}));
    ASSERT_TRUE(waitFor([&] { return !model->showPermissionGuide(); }));
    EXPECT_EQ(model->capturePermissions(), (CapturePermissionState{V::authorized, V::authorized}));
    EXPECT_GE(assistant->dismissals, 1);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    server->kill();
    ASSERT_TRUE(waitFor([&] {
        return model->capturePermissions() == CapturePermissionState{V::restricted, V::restricted};
    }));
    std::string error;
    ASSERT_TRUE(server->restart(error)) << error;
    EXPECT_TRUE(waitFor([&] { return model->capturePermissions().microphone == V::authorized; }));
}

} // namespace
} // namespace vz
