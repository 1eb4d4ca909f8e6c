// The recording road built alone on a real capture: a private headless sound server with
// three-second chunks and ffmpeg, the server dying under a recording.
#include "app/model/AppRecording.h"

#include "QtPrinters.h"
#include "RecordedFiles.h"
#include "RecordingAlone.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "platform/av/AudioFileDecoder.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::HeadlessSoundServer;
using test::waitUntil;
using namespace std::chrono_literals;

constexpr double kChunkSeconds = 3;

class KilledSoundServerUnderTheRecording : public test::SoundServerTest {};

TEST_F(KilledSoundServerUnderTheRecording, TheRecordingFailsAndKeepsTheAudioThatDecodes) {
    test::RecordingAlone road;
    road.microphones = {{HeadlessSoundServer::kMicrophoneSource, "Virtual microphone", false}};
    road.recorderService = std::make_shared<LinuxAudioCaptureService>(
        road.store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()), nullptr, kChunkSeconds);
    ASSERT_TRUE(road.create());
    AppRecording& recording = *road.recording;
    Uuid id;
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        road.readiness->setSelectedSourceMode(SourceMode::microphoneAndSystem);
        road.readiness->setSelectedMicrophoneID(QString::fromLatin1(HeadlessSoundServer::kMicrophoneSource));
        recording.startRecording();
        ASSERT_TRUE(
            waitUntil([&] { return recording.recordingSessionID().has_value() && !road.isBusy(); }, 30s))
            << "guide " << road.readiness->showPermissionGuide() << " busy " << road.isBusy() << " sessions "
            << road.library->sessions().size() << " banner "
            << road.banner().value_or(QString()).toStdString();
        id = *recording.recordingSessionID();
        ASSERT_TRUE(waitUntil([&] { return !recording.chunks().recordingChunks().empty(); }, 60s));
        server->kill();
    }
    // The recording fails on its own as soon as the capture learns the connection is gone; a stop
    // pressed in the same instant can come first and end it as a whole recording, which is as
    // sound. The stop here comes once the failure shows and must change nothing of it.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto session = road.find(id);
            return session && session->state == ProcessingState::recordingFailed;
        },
        60s));
    recording.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }, 60s));
    const RecordingSession failed = *road.find(id);
    EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
    EXPECT_EQ(failed.statusMessage,
              std::optional<std::string>("Recording interrupted. The audio recorded until then was kept."));
    EXPECT_EQ(
        failed.errorMessage,
        std::optional<std::string>("The recording stopped: the connection to the sound server was lost."));
    ASSERT_TRUE(failed.errorMessage);
    EXPECT_EQ(road.banner(), std::optional<QString>(QString::fromStdString(*failed.errorMessage)));
    ASSERT_TRUE(failed.originalAudioPath || failed.normalizedAudioPath);
    for (const auto& path : {failed.originalAudioPath, failed.normalizedAudioPath}) {
        if (path) {
            SCOPED_TRACE(*path);
            EXPECT_GT(test::decodedSeconds(path).value_or(0), 1);
        }
    }
    EXPECT_EQ(recording.recordingSessionID(), std::nullopt);
    EXPECT_TRUE(road.library->canDeleteSession(failed));
    EXPECT_TRUE(recording.canStartRecording());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
