// The model on a private sound server: microphones and outputs that come and go reach it
// without being asked for.
#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "CountingTimer.h"
#include "FakeSoundServerMonitor.h"
#include "QtPrinters.h"
#include "app/model/PulseSoundServerMonitoring.h"
#include "support/AudioFixtures.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TestApplication.h"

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
        test::testApplication();
    }
};

bool listed(const AppModel& model, const std::string& id) {
    return std::ranges::any_of(model.readiness().audioInputs(),
                               [&](const AudioInputDevice& input) { return input.id == id; });
}

// Loads a remapped microphone on the server; its module's index, or empty when it failed.
std::string loadRemappedMicrophone() {
    const std::vector<std::string> arguments{"pactl",
                                             "load-module",
                                             "module-remap-source",
                                             "source_name=vz_remapped",
                                             std::string("master=") +
                                                 test::HeadlessSoundServer::kMicrophoneSource,
                                             "source_properties=device.description=RemappedMicrophone"};
    // The collecting one of the two helpers of that name.
    const auto collect =
        static_cast<test::ProgramOutput (*)(const std::vector<std::string>&)>(&test::runProgram);
    const test::ProgramOutput loaded = collect(arguments);
    std::string index = loaded.stdout;
    while (!index.empty() && (index.back() == '\n' || index.back() == ' ')) {
        index.pop_back();
    }
    return loaded.exitCode == 0 ? index : std::string();
}

TEST_F(AppModelSoundServerIntegrationTest, MicrophonesAndOutputsFollowTheServer) {
    test::AppModelFixture fixture;
    auto monitoring = std::make_shared<PulseSoundServerMonitoring>();
    auto assistant = std::make_shared<test::FakePermissionAssistant>();
    AppModelDependencies deps = fixture.dependencies();
    deps.capturePermissionProvider = nullptr;
    deps.soundServerMonitor = monitoring;
    deps.permissionAssistant = assistant;
    auto timers = std::make_shared<test::TimerCount>();
    deps.timerFactory = test::CountingTimer::factory(timers);
    auto created = AppModel::create(std::move(deps));
    ASSERT_TRUE(created);
    auto model = std::move(*created);
    ASSERT_TRUE(
        test::waitUntil([&] { return listed(*model, test::HeadlessSoundServer::kMicrophoneSource); }, 30s));

    // A microphone remapped on the server shows up and goes away without being asked for.
    const std::string module = loadRemappedMicrophone();
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(test::waitUntil([&] { return listed(*model, "vz_remapped"); }, 30s));
    model->readiness().setSelectedMicrophoneID(QStringLiteral("vz_remapped"));
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    QSignalSpy banners(model.get(), &AppModel::bannerMessageChanged);
    ASSERT_TRUE(server->pactl({"unload-module", module}));
    ASSERT_TRUE(test::waitUntil([&] { return !listed(*model, "vz_remapped"); }, 30s));
    EXPECT_TRUE(listed(*model, test::HeadlessSoundServer::kMicrophoneSource));
    EXPECT_EQ(model->readiness().selectedMicrophoneID(), QStringLiteral("system-default"));
    EXPECT_EQ(fixture.settings->value(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey)),
              QStringLiteral("system-default"));
    ASSERT_TRUE(model->bannerMessage().has_value());
    // Later looks at the server do not repeat it.
    model->readiness().refreshAudioInputs();
    QCoreApplication::processEvents();
    EXPECT_EQ(banners.count(), 1);
    model->setBannerMessage(std::nullopt);

    // No output left: system audio cannot be captured and the guide stays up. (The unload took
    // every null source, the server's own microphone too, so only system audio is recorded.)
    model->readiness().setSelectedSourceMode(SourceMode::systemAudio);
    ASSERT_TRUE(server->pactl({"unload-module", "module-null-sink"}));
    ASSERT_TRUE(test::waitUntil(
        [&] { return model->readiness().capturePermissions().screenRecording == V::denied; }, 30s));
    model->readiness().setShowPermissionGuide(true);
    EXPECT_EQ(timers->running, 1);

    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=vz_new_output"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "vz_new_output"}));
    ASSERT_TRUE(test::waitUntil([&] { return !model->readiness().showPermissionGuide(); }, 30s));
    EXPECT_EQ(timers->running, 0);
    EXPECT_EQ(model->readiness().capturePermissions(),
              (CapturePermissionState{V::authorized, V::authorized}));
    EXPECT_GE(assistant->dismissals, 1);
    EXPECT_EQ(model->bannerMessage(), std::nullopt);

    server->kill();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return model->readiness().capturePermissions() ==
                   CapturePermissionState{V::restricted, V::restricted};
        },
        30s));
    std::string error;
    ASSERT_TRUE(server->restart(error)) << error;
    EXPECT_TRUE(test::waitUntil(
        [&] { return model->readiness().capturePermissions().microphone == V::authorized; }, 30s));
}

} // namespace
} // namespace vz
