#include "app/model/PulseSoundServerMonitoring.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vz {
namespace {

using namespace std::chrono_literals;
using test::HeadlessSoundServer;

class PulseSoundServerMonitoringTest : public test::SoundServerTest {
protected:
    static void SetUpTestSuite() {
        test::SoundServerTest::SetUpTestSuite();
        static int argc = 1;
        static char name[] = "monitoring-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }

    // Waits for `changed()` until `holds` is true, up to a generous deadline.
    template <typename Condition>
    bool waitForChange(PulseSoundServerMonitoring& monitoring, Condition holds) {
        QSignalSpy spy(&monitoring, &PulseSoundServerMonitoring::changed);
        for (int round = 0; round < 30 && !holds(); ++round) {
            spy.wait(1000);
        }
        return holds();
    }
};

bool listed(const std::vector<AudioInputDevice>& devices, const std::string& id) {
    return std::ranges::any_of(devices, [&](const AudioInputDevice& device) { return device.id == id; });
}

TEST_F(PulseSoundServerMonitoringTest, MapsTheServerAndAnnouncesChangesOnTheMainThread) {
    PulseSoundServerMonitoring monitoring;
    ASSERT_TRUE(monitoring.waitForFirstLook(30s));
    EXPECT_EQ(monitoring.capturePermissions(), (CapturePermissionState{CapturePermissionValue::authorized,
                                                                       CapturePermissionValue::authorized}));
    const std::vector<AudioInputDevice> microphones = {
        {HeadlessSoundServer::kMicrophoneSource, "VirtualMicrophone", false}};
    EXPECT_EQ(monitoring.microphones(), microphones);
    EXPECT_TRUE(monitoring.defaultOutputCapturable(30s));

    const auto mainThread = std::this_thread::get_id();
    bool onMainThread = true;
    QObject::connect(&monitoring, &PulseSoundServerMonitoring::changed,
                     [&] { onMainThread = onMainThread && std::this_thread::get_id() == mainThread; });
    ASSERT_TRUE(server->pactl(
        {"load-module", "module-null-source", "source_name=vz_extra", "description=ExtraMicrophone"}));
    EXPECT_TRUE(waitForChange(monitoring, [&] { return listed(monitoring.microphones(), "vz_extra"); }));

    ASSERT_TRUE(server->pactl({"unload-module", "module-null-sink"}));
    EXPECT_TRUE(waitForChange(monitoring, [&] {
        return monitoring.capturePermissions().screenRecording == CapturePermissionValue::denied;
    }));
    EXPECT_EQ(monitoring.capturePermissions().microphone, CapturePermissionValue::authorized);
    EXPECT_FALSE(monitoring.defaultOutputCapturable(30s));

    server->kill();
    EXPECT_TRUE(waitForChange(monitoring, [&] {
        return monitoring.capturePermissions() ==
               CapturePermissionState{CapturePermissionValue::restricted, CapturePermissionValue::restricted};
    }));
    EXPECT_TRUE(onMainThread);
}

} // namespace
} // namespace vz
