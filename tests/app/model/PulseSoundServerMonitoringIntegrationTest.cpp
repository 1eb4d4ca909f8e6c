/*
 * Checks how the monitor maps a private headless sound server into its snapshot: the permissions,
 * the microphone list and whether the default output can be captured. The test hooks the monitor's
 * changed signal, then changes the server by loading and unloading modules and finally killing it.
 * It waits up to 30 seconds for each change to show in the snapshot, and every announcement must
 * come on the thread that runs the test.
 */
#include "app/model/PulseSoundServerMonitoring.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;
using test::HeadlessSoundServer;

class PulseSoundServerMonitoringTest : public test::SoundServerTest {
protected:
    // The base suite's setup runs first, then the application is made once for every test of the
    // suite.
    static void SetUpTestSuite() {
        test::SoundServerTest::SetUpTestSuite();
        test::testApplication();
    }
};

// True when any device has exactly this id, so an empty list gives false.
bool listed(const std::vector<AudioInputDevice>& devices, const std::string& id) {
    return std::ranges::any_of(devices, [&](const AudioInputDevice& device) { return device.id == id; });
}

TEST_F(PulseSoundServerMonitoringTest, MapsTheServerAndAnnouncesChangesOnTheMainThread) {
    PulseSoundServerMonitoring monitoring;
    ASSERT_TRUE(monitoring.waitForFirstLook(30s));
    EXPECT_TRUE(monitoring.snapshot().hasFirstLook);
    // On a loaded machine the first connect can take longer than the monitor's request limit, and
    // that look says no server answers until the next try; the monitor's own tests check the
    // first look. This one checks how a server that let us in maps.
    const CapturePermissionState connected{CapturePermissionValue::authorized,
                                           CapturePermissionValue::authorized};
    EXPECT_TRUE(test::waitUntil([&] { return monitoring.snapshot().permissions == connected; }, 30s))
        << rawValue(monitoring.snapshot().permissions.microphone) << ", "
        << rawValue(monitoring.snapshot().permissions.screenRecording);
    const std::vector<AudioInputDevice> microphones = {
        {HeadlessSoundServer::kMicrophoneSource, "VirtualMicrophone", false}};
    EXPECT_EQ(monitoring.snapshot().microphones, microphones);
    EXPECT_TRUE(monitoring.defaultOutputCapturable(30s));

    const auto mainThread = std::this_thread::get_id();
    bool onMainThread = true;
    // The flag can only turn false, so a single announcement from another thread fails the final
    // check.
    QObject::connect(&monitoring, &PulseSoundServerMonitoring::changed,
                     [&] { onMainThread = onMainThread && std::this_thread::get_id() == mainThread; });
    // The new null source should appear as a microphone, and it is looked up by its source name,
    // not its description.
    ASSERT_TRUE(server->pactl(
        {"load-module", "module-null-source", "source_name=vz_extra", "description=ExtraMicrophone"}));
    EXPECT_TRUE(test::waitUntil([&] { return listed(monitoring.snapshot().microphones, "vz_extra"); }, 30s));

    // With the null sink gone, screen recording maps to denied while the microphone stays
    // authorized, and the default output is no longer capturable.
    ASSERT_TRUE(server->pactl({"unload-module", "module-null-sink"}));
    EXPECT_TRUE(test::waitUntil(
        [&] { return monitoring.snapshot().permissions.screenRecording == CapturePermissionValue::denied; },
        30s));
    EXPECT_EQ(monitoring.snapshot().permissions.microphone, CapturePermissionValue::authorized);
    EXPECT_FALSE(monitoring.defaultOutputCapturable(30s));

    // Once the server is gone, both permissions map to restricted.
    server->kill();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return monitoring.snapshot().permissions ==
                   CapturePermissionState{CapturePermissionValue::restricted,
                                          CapturePermissionValue::restricted};
        },
        30s));
    EXPECT_TRUE(onMainThread);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
