// The recording road through the model on real parts: the capture on a private headless sound
// server with three-second chunks, ffmpeg, the speech processor on a generated model of the
// smallest shape, and the memo from the fake `codex` in a fake home. Also a recording app killed
// outright, and what the next start makes of its session.
#include "app/model/AppModel.h"

#include "MemoToolHome.h"
#include "QtPrinters.h"
#include "RecordedFiles.h"
#include "RecordingRoadFakes.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"
#include "platform/av/AudioFileDecoder.h"
#include "platform/speech/SpeechModelStore.h"
#include "support/HeadlessSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TinyWhisperModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::HeadlessSoundServer;
using test::MemoToolHome;
using test::waitUntil;
using namespace std::chrono_literals;

constexpr double kChunkSeconds = 3;

constexpr const char* kAnswer =
    R"({"suggestedTitle":"Weekly sync","summary":"We met.","bulletPoints":[],"topics":[],"actionItems":[],)"
    R"("decisions":[],"questions":[],"tags":["sync"]})";

const RecordingSession* find(const AppModel& model, const Uuid& id) {
    for (const auto& session : model.library().sessions()) {
        if (session.id == id) {
            return &session;
        }
    }
    return nullptr;
}

std::shared_ptr<SpeechProcessing> tinySpeech() {
    return std::make_shared<LocalSpeechProcessor>(AppSpeechModel::kWhisperModelName,
                                                  std::make_shared<ReusingSpeechEngineProvider>());
}

// The fake home with the generated speech model where the application looks for it and a
// signed-in `codex`; nothing is fetched.
struct RoadHome {
    MemoToolHome tools;
    test::ScopedEnvironmentVariable homeVariable{"HOME", tools.home.string()};
    test::ScopedEnvironmentVariable configVariable{"XDG_CONFIG_HOME", (tools.home / ".config").string()};
    test::ScopedEnvironmentVariable hubVariable{SpeechModelStore::kHubUrlVariable, "http://127.0.0.1:9"};
    std::shared_ptr<LinuxAudioCaptureService> capture = std::make_shared<LinuxAudioCaptureService>(
        tools.store, FFmpegAudioTool(std::make_shared<SystemProcessRunner>()), nullptr, kChunkSeconds);

    RoadHome() {
        const auto modelPath =
            *SpeechModelStore::standard().whisperModelPath(AppSpeechModel::kWhisperModelName);
        fs::create_directories(modelPath.parent_path());
        EXPECT_TRUE(test::writeTinyWhisperModel(modelPath));
        tools.installCodex(kAnswer);
        test::writeFile(tools.codexControl() / "exec.quiet", "");
        tools.fixture.permissions = {CapturePermissionValue::authorized, CapturePermissionValue::authorized};
        // The test's speech players need paplay; the application's PATH holds nothing else.
        fs::create_symlink("/usr/bin/paplay", tools.pathBin / "paplay");
    }

    std::unique_ptr<AppModel> model() {
        return tools.model({"en-US"}, tinySpeech(), [this](AppModelDependencies& deps) {
            deps.recorder = capture;
            deps.readiness.audioInputProvider = [](AppLanguage) {
                return std::vector<AudioInputDevice>{
                    {AudioInputDevice::kSystemDefaultID, "System Default", true},
                    {"vz_mic", "Virtual microphone", false}};
            };
        });
    }
};

bool startRecording(AppModel& model) {
    model.readiness().setSelectedSourceMode(SourceMode::microphoneAndSystem);
    model.readiness().setSelectedMicrophoneID(QString::fromLatin1(HeadlessSoundServer::kMicrophoneSource));
    model.recording().startRecording();
    const bool started =
        waitUntil([&] { return model.recording().recordingSessionID().has_value() && !model.isBusy(); }, 30s);
    if (!started) {
        ADD_FAILURE() << "guide " << model.readiness().showPermissionGuide() << " busy " << model.isBusy()
                      << " sessions " << model.library().sessions().size() << " banner "
                      << model.bannerMessage().value_or(QString()).toStdString();
    }
    return started;
}

class RecordingRoadOnSoundServer : public test::SoundServerTest {};

TEST_F(RecordingRoadOnSoundServer, RecordsTranscribesAndWritesTheMemo) {
    RoadHome road;
    auto model = road.model();
    ASSERT_TRUE(model);
    Uuid id;
    std::chrono::steady_clock::duration chunkCost{};
    std::vector<ProcessingState> stored; // the states the list on disk went through
    const auto recordStored = [&] {
        model->flushSessionSaves();
        const auto list = road.tools.store->loadSessions();
        if (!list) {
            return;
        }
        for (const auto& session : *list) {
            if (session.id == id && (stored.empty() || stored.back() != session.state)) {
                stored.push_back(session.state);
            }
        }
    };
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(startRecording(*model));
        id = *model->recording().recordingSessionID();
        // About ten seconds, and a finished chunk transcribed while it records. The first
        // chunk's transcription is timed: it tells what the rest of the work costs on this
        // machine, however loaded it is.
        std::optional<std::chrono::steady_clock::time_point> firstChunkListed;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (!firstChunkListed && !model->recording().chunks().recordingChunks().empty()) {
                    firstChunkListed = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - began >= 10s &&
                       !model->recording().chunks().chunkTranscripts().empty();
            },
            300s));
        chunkCost = std::chrono::steady_clock::now() - firstChunkListed.value_or(began);
        for (const auto& [index, transcript] : model->recording().chunks().chunkTranscripts()) {
            EXPECT_TRUE(fs::exists(*road.tools.store->chunkTranscriptURL(id, index))) << index;
        }
        QObject::connect(&model->library(), &AppLibrary::sessionsChanged, recordStored);
        model->recording().stopRecording();
        // The stop mixes the last chunk and converts the whole recording with ffmpeg: on a machine
        // loaded enough to make one chunk's transcription slow, that is slow too.
        const auto stopBound = std::max<std::chrono::steady_clock::duration>(60s, 3 * chunkCost);
        ASSERT_TRUE(waitUntil([&] { return !model->recording().isStoppingRecording(); },
                              std::chrono::duration_cast<std::chrono::milliseconds>(stopBound)))
            << "one chunk's transcription took " << std::chrono::duration<double>(chunkCost).count() << " s";
    }
    // Every chunk not yet transcribed costs about what the first one did (the last one is shorter);
    // the bound leaves room for a machine that gets slower still meanwhile.
    const auto untranscribed = static_cast<int>(model->recording().chunks().recordingChunks().size() -
                                                model->recording().chunks().chunkTranscripts().size());
    const auto processingBound =
        std::max<std::chrono::steady_clock::duration>(300s, 3 * (untranscribed + 2) * chunkCost);
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); },
                          std::chrono::duration_cast<std::chrono::milliseconds>(processingBound)))
        << "chunks " << model->recording().chunks().recordingChunks().size()
        << ", one chunk's transcription took " << std::chrono::duration<double>(chunkCost).count() << " s";
    model->flushSessionSaves();
    // A change is written after its signal; the last one is read once the writer is done.
    recordStored();

    const RecordingSession done = *find(*model, id);
    ASSERT_EQ(done.state, ProcessingState::complete) << done.errorMessage.value_or("");
    std::erase(stored, ProcessingState::recording);
    EXPECT_EQ(stored,
              (std::vector<ProcessingState>{ProcessingState::recorded, ProcessingState::transcribing,
                                            ProcessingState::memoGenerating, ProcessingState::complete}));
    EXPECT_GE(done.duration, 10);
    EXPECT_EQ(model->recording().recordingSessionID(), std::nullopt);
    EXPECT_EQ(model->recording().chunks().activeSessionID(), std::nullopt);

    // Every chunk is listed, in order, with none missing: together they cover the recorded audio
    // (how many there are depends on how soon the sound server delivered the first samples).
    const auto manifest = road.tools.store->loadChunkManifest(id);
    ASSERT_TRUE(manifest);
    ASSERT_GE(manifest->size(), 3u);
    double covered = 0;
    for (std::size_t i = 0; i < manifest->size(); ++i) {
        const RecordedAudioChunk& chunk = (*manifest)[i];
        EXPECT_EQ(chunk.index, static_cast<std::int64_t>(i));
        EXPECT_NEAR(chunk.startOffset, covered, 0.05) << i;
        covered = chunk.startOffset + chunk.duration;
        EXPECT_TRUE(fs::exists(*road.tools.store->chunkTranscriptURL(id, chunk.index))) << i;
    }
    const std::optional<double> recorded = test::decodedSeconds(done.normalizedAudioPath);
    ASSERT_TRUE(recorded);
    EXPECT_NEAR(covered, *recorded, 0.5);

    // The chunks' transcripts merged in time order, labelled from the whole recording.
    const auto saved = road.tools.store->loadTranscript(id);
    ASSERT_TRUE(saved && *saved);
    const TranscriptDocument& transcript = **saved;
    EXPECT_EQ(transcript.sessionID, id);
    EXPECT_EQ(transcript.languageHint, std::optional<std::string>("en"));
    ASSERT_FALSE(transcript.segments.empty());
    EXPECT_TRUE(std::is_sorted(transcript.segments.begin(), transcript.segments.end(),
                               [](const auto& a, const auto& b) { return a.start < b.start; }));
    EXPECT_GE(transcript.segments.back().start, kChunkSeconds) << "only the first chunk's words";
    std::set<std::string> labels;
    for (const auto& turn : transcript.diarization.speakerTimeline) {
        labels.insert(turn.speakerLabel);
    }
    for (const auto& segment : transcript.segments) {
        EXPECT_TRUE(labels.contains(segment.speakerLabel)) << segment.speakerLabel;
    }
    EXPECT_EQ(model->library().currentTranscript(), transcript);

    // The memo is saved and both audio files carry its title.
    const auto memo = road.tools.store->loadMemo(id);
    ASSERT_TRUE(memo && *memo);
    EXPECT_EQ((*memo)->suggestedTitle, "Weekly sync");
    EXPECT_EQ(done.title, "Weekly sync");
    ASSERT_TRUE(done.originalAudioPath && done.normalizedAudioPath);
    for (const auto& path : {*done.originalAudioPath, *done.normalizedAudioPath}) {
        SCOPED_TRACE(path);
        EXPECT_NE(fs::path(path).filename().string().find("weekly-sync"), std::string::npos);
        EXPECT_TRUE(test::decodedSeconds(path).has_value());
    }
}

class KilledRecordingApp : public test::SoundServerTest {};

TEST_F(KilledRecordingApp, TheNextStartFailsTheSessionAndKeepsItsAudioForProcessing) {
    RoadHome road;
    const fs::path root = road.tools.fixture.defaultRoot;
    double recordedSeconds = 0;
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        int ends[2];
        // Close-on-exec: the players' children must not hold the write end open.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        // The child's own temporary folders go below this test's, which removes them. The players'
        // threads start children meanwhile, so the child gets an environment of its own instead
        // of a change to this process's.
        std::vector<std::string> environment = {"TMPDIR=" + road.tools.fixture.dir.path().string()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (!std::string_view(*entry).starts_with("TMPDIR=")) {
                environment.emplace_back(*entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string helper = VZ_RECORDING_CRASH_HELPER;
        std::string libraryRoot = root.string();
        std::string chunkSeconds = std::to_string(kChunkSeconds);
        char* argv[] = {helper.data(), libraryRoot.data(), chunkSeconds.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        FILE* output = ::fdopen(ends[0], "r");
        ASSERT_NE(output, nullptr);
        bool recording = false;
        char line[512];
        while (!recording && std::fgets(line, sizeof line, output) != nullptr) {
            recording = std::string(line).starts_with("recording ");
        }
        const auto began = std::chrono::steady_clock::now();
        // About eight seconds, and at least the first chunk finished and listed: on a loaded
        // machine its mix and the list's save may take longer than the chunk itself.
        if (recording) {
            std::this_thread::sleep_for(8s);
            const std::string printed(line);
            const auto recordingID = Uuid::parse(printed.substr(10, printed.find_last_not_of("\r\n") - 9));
            EXPECT_TRUE(recordingID) << printed;
            EXPECT_TRUE(waitUntil(
                [&] {
                    if (!recordingID) {
                        return false;
                    }
                    const auto listed = road.tools.store->loadChunkManifest(*recordingID);
                    return listed && !listed->empty();
                },
                300s));
        }
        recordedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::fclose(output);
        ASSERT_TRUE(recording) << "the recording app did not start its capture";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the recording app ended before it was killed";
    }

    auto model = road.tools.model({"en-US"}, tinySpeech(), [](AppModelDependencies& deps) {
        deps.memoGenerator = std::make_shared<test::FakeMemo>();
    });
    ASSERT_TRUE(model);
    ASSERT_EQ(model->library().sessions().size(), 1u);
    const Uuid id = model->library().sessions().front().id;
    const RecordingSession failed = model->library().sessions().front();
    EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
    EXPECT_EQ(
        failed.errorMessage,
        std::optional<std::string>(
            "The app closed while this session was recording. The audio recorded until then was kept."));
    EXPECT_TRUE(model->library().canDeleteSession(failed));
    // The chunks finished before the kill stay listed.
    const auto manifest = road.tools.store->loadChunkManifest(id);
    ASSERT_TRUE(manifest);
    EXPECT_FALSE(manifest->empty());
    // The per-source files are mixed into the whole file in the background.
    // Two ffmpeg runs; a loaded machine may hold each back for a long while.
    ASSERT_TRUE(waitUntil([&] { return find(*model, id)->originalAudioPath.has_value(); }, 600s));
    const RecordingSession recovered = *find(*model, id);
    const auto whole = test::decodedSeconds(recovered.originalAudioPath);
    ASSERT_TRUE(whole);
    EXPECT_NEAR(*whole, recordedSeconds, 2);

    model->library().select(id);
    model->memos().processSelectedSession();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }, 300s));
    const RecordingSession processed = *find(*model, id);
    EXPECT_EQ(processed.state, ProcessingState::complete) << processed.errorMessage.value_or("");
    const auto saved = road.tools.store->loadTranscript(id);
    ASSERT_TRUE(saved && *saved);
    EXPECT_FALSE((*saved)->segments.empty());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
