// The recording app the crash check kills: a model on the library at <root> records both sources
// of the sound server in the environment, in chunks of <chunk seconds>, until it is killed, and
// prints "recording <id>" once the first samples were written.
//   vz_recording_crash_helper <root> <chunk seconds>
#include "app/model/AppModel.h"

#include "AppModelFixture.h"
#include "RecordingRoadFakes.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "support/HeadlessSoundServer.h"
#include "support/TestApplication.h"

#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    using namespace vz;
    using namespace std::chrono_literals;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <library root> <chunk seconds>\n", argv[0]);
        return 2;
    }
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "recording crash helper: %s\n", what);
        return 1;
    };
    test::AppModelFixture fixture;
    fixture.permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized};
    auto store = FileStore::open(argv[1]);
    if (!store) {
        return fail("the library does not open");
    }
    test::testApplication();
    AppModelDependencies deps = fixture.dependencies();
    deps.fileStore = *store;
    deps.recorder = std::make_shared<LinuxAudioCaptureService>(
        *store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()), nullptr, std::atof(argv[2]));
    deps.speechProcessor = std::make_shared<test::FakeSpeech>();
    deps.readiness.audioInputProvider = [](AppLanguage) {
        return std::vector<AudioInputDevice>{{AudioInputDevice::kSystemDefaultID, "System Default", true},
                                             {"vz_mic", "Virtual microphone", false}};
    };
    auto model = AppModel::create(std::move(deps));
    if (!model) {
        return fail("the model was not made");
    }
    // The capture's first buffer is measured by the audio thread that also writes it, so the
    // first level marks the first sample that reached the files; the kill is timed from there.
    bool captured = false;
    QObject::connect(&(*model)->recording(), &AppRecording::recordingLevelsChanged, [&] { captured = true; });
    (*model)->readiness().setSelectedSourceMode(SourceMode::microphoneAndSystem);
    (*model)->readiness().setSelectedMicrophoneID(
        QString::fromLatin1(test::HeadlessSoundServer::kMicrophoneSource));
    (*model)->recording().startRecording();
    if (!test::waitUntil(
            [&] { return (*model)->recording().recordingSessionID().has_value() && !(*model)->isBusy(); },
            30s)) {
        return fail("the recording did not start");
    }
    if (!test::waitUntil([&] { return captured; }, 60s)) {
        return fail("no samples arrived");
    }
    (*model)->flushSessionSaves();
    std::printf("recording %s\n", (*model)->recording().recordingSessionID()->toString().c_str());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
