// The readiness area alone on a private sound server, watched by the monitor the program uses:
// microphones and outputs that come and go reach it without being asked for, and a refresh asked
// for while the server is away looks for it at once.
#include "app/model/AppReadiness.h"

#include "CountingTimer.h"
#include "FakeSoundServerMonitor.h"
#include "QtPrinters.h"
#include "ReadinessAlone.h"
#include "app/model/PulseSoundServerMonitoring.h"
#include "support/AudioFixtures.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TestApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;
using V = CapturePermissionValue;

class AppReadinessSoundServerIntegrationTest : public test::SoundServerTest {
protected:
    static void SetUpTestSuite() {
        test::SoundServerTest::SetUpTestSuite();
        test::testApplication();
    }
};

bool listed(const AppReadiness& readiness, const std::string& id) {
    return std::ranges::any_of(readiness.audioInputs(),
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

TEST_F(AppReadinessSoundServerIntegrationTest, MicrophonesAndOutputsFollowTheServer) {
    auto assistant = std::make_shared<test::FakePermissionAssistant>();
    auto timers = std::make_shared<test::TimerCount>();
    test::ReadinessAlone area({.assistant = assistant,
                               .monitor = std::make_shared<PulseSoundServerMonitoring>(),
                               .timers = test::CountingTimer::factory(timers)});
    AppReadiness& readiness = *area.readiness;
    ASSERT_TRUE(test::waitUntil(
        [&] { return listed(readiness, test::HeadlessSoundServer::kMicrophoneSource); }, 30s));

    // A microphone remapped on the server shows up and goes away without being asked for.
    const std::string module = loadRemappedMicrophone();
    ASSERT_FALSE(module.empty());
    ASSERT_TRUE(test::waitUntil([&] { return listed(readiness, "vz_remapped"); }, 30s));
    readiness.setSelectedMicrophoneID(QStringLiteral("vz_remapped"));
    EXPECT_TRUE(area.banners.empty());

    ASSERT_TRUE(server->pactl({"unload-module", module}));
    ASSERT_TRUE(test::waitUntil([&] { return !listed(readiness, "vz_remapped"); }, 30s));
    EXPECT_TRUE(listed(readiness, test::HeadlessSoundServer::kMicrophoneSource));
    EXPECT_EQ(readiness.selectedMicrophoneID(), QStringLiteral("system-default"));
    EXPECT_EQ(area.settings->value(QString::fromLatin1(AppReadiness::kSelectedMicrophoneKey)),
              QStringLiteral("system-default"));
    ASSERT_FALSE(area.banners.empty());
    // Later looks at the server do not repeat it.
    readiness.refreshAudioInputs();
    QCoreApplication::processEvents();
    EXPECT_EQ(area.banners.size(), 1U);
    area.banners.clear();

    // No output left: system audio cannot be captured and the guide stays up. (The unload took
    // every null source, the server's own microphone too, so only system audio is recorded.)
    readiness.setSelectedSourceMode(SourceMode::systemAudio);
    ASSERT_TRUE(server->pactl({"unload-module", "module-null-sink"}));
    ASSERT_TRUE(
        test::waitUntil([&] { return readiness.capturePermissions().screenRecording == V::denied; }, 30s));
    readiness.setShowPermissionGuide(true);
    EXPECT_EQ(timers->running, 1);

    ASSERT_TRUE(server->pactl({"load-module", "module-null-sink", "sink_name=vz_new_output"}));
    ASSERT_TRUE(server->pactl({"set-default-sink", "vz_new_output"}));
    ASSERT_TRUE(test::waitUntil([&] { return !readiness.showPermissionGuide(); }, 30s));
    EXPECT_EQ(timers->running, 0);
    EXPECT_EQ(readiness.capturePermissions(), (CapturePermissionState{V::authorized, V::authorized}));
    EXPECT_GE(assistant->dismissals, 1);
    EXPECT_TRUE(area.banners.empty());

    server->kill();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return readiness.capturePermissions() == CapturePermissionState{V::restricted, V::restricted};
        },
        30s));
    std::string error;
    ASSERT_TRUE(server->restart(error)) << error;
    EXPECT_TRUE(
        test::waitUntil([&] { return readiness.capturePermissions().microphone == V::authorized; }, 30s));
}

// The guide shows while no sound server runs. A refresh asked for as the server comes back has the
// monitor try again at once instead of after its pause between tries (which grows to seconds while
// the server stays away, and here outlasts the test), so the guide leaves as soon as the server is
// found, as it does when the pause happens to end first.
TEST_F(AppReadinessSoundServerIntegrationTest, ARefreshAsTheServerComesBackFindsItWithoutWaitingOutThePause) {
    server->kill();
    SoundServerMonitor::Options options;
    // A loaded machine may take long to let a client in; a try that timed out would wait an hour.
    options.requestTimeout = 30s;
    options.firstRetryDelay = 1h;
    options.longestRetryDelay = 1h;
    auto monitor = std::make_shared<PulseSoundServerMonitoring>(options);
    ASSERT_TRUE(monitor->waitForFirstLook(30s));
    // The guide's own re-check timer stays still: only the refresh may bring the news.
    test::ReadinessAlone area({.monitor = monitor});
    AppReadiness& readiness = *area.readiness;
    ASSERT_EQ(readiness.capturePermissions(), (CapturePermissionState{V::restricted, V::restricted}));
    readiness.setShowPermissionGuide(true);

    std::string error;
    ASSERT_TRUE(server->restart(error)) << error;
    readiness.refreshFromSoundServer();
    EXPECT_TRUE(test::waitUntil([&] { return !readiness.showPermissionGuide(); }, 30s))
        << "the server came back, but the guide waits for the monitor's next try";
    EXPECT_EQ(readiness.capturePermissions(), (CapturePermissionState{V::authorized, V::authorized}));
    EXPECT_TRUE(listed(readiness, test::HeadlessSoundServer::kMicrophoneSource));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
