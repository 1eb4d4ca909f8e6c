// The recording road built with the areas it works with and without the model, on stand-in
// capture and speech: the start and its failures, when it may start or stop, the meter and clock,
// the stop with its finished transcript, and a recording that breaks or is deleted on the way.
#include "app/model/AppRecording.h"

#include "QtPrinters.h"
#include "RecordedFiles.h"
#include "RecordingAlone.h"
#include "support/FileSystemProbes.h"
#include "support/LibrarySamples.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::chunkAt;
using test::Gate;
using test::outputFor;
using test::RecordingAlone;
using test::waitUntil;

TEST(AppRecordingTest, DefaultTitlesInTheThreeLanguages) {
    // With TZ set to UTC and re-read by tzset, local time equals the UTC instant, so 17:06 UTC
    // shows as 5:06 PM in English and as 17:06 in the other two languages.
    test::ScopedEnvironmentVariable zone{"TZ", "UTC"};
    tzset();
    const DateTime instant = test::at("2026-03-04T17:06:07Z");
    EXPECT_EQ(AppRecording::defaultTitle(instant, AppLanguage::english),
              QString::fromUtf8("Recording Mar 4, 2026, 5:06\u202FPM"));
    EXPECT_EQ(AppRecording::defaultTitle(instant, AppLanguage::portugueseBrazil),
              QString::fromUtf8("Gravação 4 de mar. de 2026, 17:06"));
    EXPECT_EQ(AppRecording::defaultTitle(instant, AppLanguage::spanish),
              QString::fromUtf8("Grabación 4 mar 2026, 17:06"));
}

TEST(AppRecordingTest, StartCreatesTheSessionAndRunsTheCapture) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    road.readiness->setSelectedMicrophoneID(QStringLiteral("desk-mic"));
    // The session is created and selected synchronously, before the capture has started, so the
    // checks that follow need no wait.
    road.recording->startRecording();
    // The new session is in the list and selected before the capture has started.
    ASSERT_EQ(road.library->sessions().size(), 1u);
    const RecordingSession created = road.library->sessions().front();
    EXPECT_EQ(road.library->selectedSessionID(), std::optional<Uuid>(created.id));
    EXPECT_EQ(created.state, ProcessingState::recording);
    EXPECT_EQ(created.statusMessage, std::optional<std::string>("Recording microphone and system audio"));
    EXPECT_EQ(created.sourceMode, SourceMode::microphoneAndSystem);
    EXPECT_EQ(created.startedAt, road.now);
    EXPECT_EQ(created.title, AppRecording::defaultTitle(road.now, AppLanguage::english).toStdString());
    // The road stays busy until the capture's start has completed.
    EXPECT_TRUE(road.isBusy());
    EXPECT_EQ(road.recording->chunks().activeSessionID(), std::optional<Uuid>(created.id));

    ASSERT_TRUE(
        waitUntil([&] { return road.recording->recordingSessionID().has_value() && !road.isBusy(); }));
    EXPECT_EQ(road.recording->recordingSessionID(), std::optional<Uuid>(created.id));
    EXPECT_EQ(road.recorder->microphone(), std::optional<std::string>("desk-mic"));
    EXPECT_EQ(road.recorder->mode(), SourceMode::microphoneAndSystem);
    // Once the capture runs, the status names the device: the id desk-mic appears as Desk Mic.
    EXPECT_EQ(road.library->sessions().front().statusMessage,
              std::optional<std::string>("Capturing Desk Mic and system audio"));
    // The list on disk names the session.
    road.flushSessionSaves();
    const auto stored = road.store->loadSessions();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().id, created.id);

    // The clock: a tick writes the elapsed time in memory only.
    ASSERT_TRUE(road.lastTimer);
    // The elapsed time comes from the clock, not from counting ticks. One 0.25 s tick after moving
    // road.now 42 seconds ahead gives an elapsed time of 42, not 0.25.
    EXPECT_DOUBLE_EQ(road.lastTimer->interval(), 0.25);
    road.now += std::chrono::seconds(42);
    road.lastTimer->tick();
    ASSERT_TRUE(waitUntil([&] { return road.recording->recordingElapsed() == 42; }));
    EXPECT_EQ(road.library->sessions().front().duration, 42);

    // A second start while it records does nothing, whatever is selected.
    road.library->select(std::nullopt);
    road.recording->startRecording();
    EXPECT_EQ(road.library->sessions().size(), 1u);
    EXPECT_EQ(road.recorder->starts.load(), 1);
}

// With screen recording denied, only the permission guide appears: no session is created, nothing
// is busy, and the recorder is never started.
TEST(AppRecordingTest, StartWithoutPermissionShowsTheGuideOnly) {
    RecordingAlone road;
    road.permissions.screenRecording = CapturePermissionValue::denied;
    ASSERT_TRUE(road.create());
    road.recording->startRecording();
    EXPECT_TRUE(road.readiness->showPermissionGuide());
    EXPECT_TRUE(road.library->sessions().empty());
    EXPECT_FALSE(road.isBusy());
    EXPECT_EQ(road.recorder->starts.load(), 0);
}

TEST(AppRecordingTest, TheGatesFollowTheRunningCaptureWhateverIsSelected) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    RecordingSession finished = test::fullSession("Finished", "2026-02-01T12:00:00Z");
    RecordingSession running = test::fullSession("Running", "2026-02-01T13:00:00Z");
    running.state = ProcessingState::recording;
    road.library->updateSession(finished);
    road.library->updateSession(running);
    struct Case {
        const char* name;
        std::optional<Uuid> selected;
        std::optional<Uuid> capturing;
        bool canStart;
        bool canStop;
    };
    // A running capture always blocks a start and always allows a stop. With no capture, a
    // selected session still marked recording blocks the start as well, while the stop stays off
    // because nothing is capturing.
    const Case cases[] = {
        {"capture runs, another session selected", finished.id, running.id, false, true},
        {"capture runs, nothing selected", std::nullopt, running.id, false, true},
        {"capture runs, its session selected", running.id, running.id, false, true},
        {"no capture, a session still marked recording selected", running.id, std::nullopt, false, false},
        {"no capture, a finished session selected", finished.id, std::nullopt, true, false},
        {"no capture, nothing selected", std::nullopt, std::nullopt, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection and the capturing id are set directly with no capture behind them, so the
        // gates are computed from these two values alone.
        road.library->setSelectedSessionID(c.selected);
        road.recording->setRecordingSessionID(c.capturing);
        EXPECT_EQ(road.recording->canStartRecording(), c.canStart);
        EXPECT_EQ(road.recording->canStopRecording(), c.canStop);
    }
}

TEST(AppRecordingTest, SystemDefaultMicrophoneIsPassedAsNone) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    road.readiness->setSelectedSourceMode(SourceMode::systemAudio);
    // The system-default id reaches the recorder as no microphone, while the status names it
    // System Default.
    road.readiness->setSelectedMicrophoneID(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    ASSERT_TRUE(road.start());
    EXPECT_EQ(road.recorder->microphone(), std::nullopt);
    EXPECT_EQ(road.library->sessions().front().statusMessage,
              std::optional<std::string>("Capturing System Default and system audio"));
}

TEST(AppRecordingTest, AFailedCaptureStartGivesTheAdviceOfItsCause) {
    struct Case {
        const char* name;
        AudioCaptureError error;
        const char* language;
        const char* status;
        const char* sentence;
    };
    // The advice depends on the kind of error and, for a failed recording, on its source. With
    // Source::microphone, the server's wording is not used. With no source given, the wording
    // decides; here it mentions the microphone. An error with no advice shows its own sentence.
    const Case cases[] = {
        {"missing output in Portuguese", AudioCaptureError::missingDisplay(), "pt-BR",
         "Não foi possível iniciar a gravação.",
         "A captura do áudio do sistema precisa de acesso a uma saída de som ativa para gravar reuniões."},
        {"missing output in English", AudioCaptureError::missingDisplay(), "en-US",
         "Recording could not start.",
         "System audio capture needs access to an active sound output to record meetings."},
        {"microphone refused, as the sound server says",
         AudioCaptureError::recordingFailed("The sound server refused access to audio capture.",
                                            AudioCaptureError::Source::microphone),
         "es-ES", "No se pudo iniciar la grabación.",
         "El acceso al micrófono está bloqueado o no disponible. Elige una entrada y revísala en la "
         "configuración de sonido."},
        {"the word rule as fallback", AudioCaptureError::recordingFailed("The microphone went away."),
         "en-US", "Recording could not start.",
         "Microphone access is blocked or unavailable. Choose an input and check it in your sound settings."},
        {"no advice for another error", AudioCaptureError::alreadyRecording(), "en-US",
         "Recording could not start.", "A recording is already active."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAlone road;
        // The recorder's start fails with the case's error, after the session has already been
        // created.
        road.recorder->startResult = std::unexpected(c.error);
        ASSERT_TRUE(road.create({c.language}));
        road.recording->startRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        // The session is still created, and it is kept as failed rather than removed.
        ASSERT_EQ(road.library->sessions().size(), 1u);
        const RecordingSession& failed = road.library->sessions().front();
        EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
        EXPECT_EQ(failed.statusMessage, std::optional<std::string>(c.status));
        EXPECT_EQ(failed.errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(road.banner(), std::optional<QString>(QString::fromUtf8(c.sentence)));
        EXPECT_EQ(road.recording->recordingSessionID(), std::nullopt);
        // After a failed start, the gate opens again for a new recording.
        EXPECT_TRUE(road.recording->canStartRecording());
    }
}

TEST(AppRecordingTest, AFailedFirstSaveStartsNoCapture) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    // Earlier queued saves are written before the size limit applies, so only the new session's
    // first save runs into it.
    road.flushSessionSaves();
    {
        test::FileSizeLimit limit(16);
        road.recording->startRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        // Flushed while the limit still holds, so the failing save runs under it.
        road.flushSessionSaves();
    }
    ASSERT_EQ(road.library->sessions().size(), 1u);
    const RecordingSession& failed = road.library->sessions().front();
    EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
    ASSERT_TRUE(failed.errorMessage);
    EXPECT_TRUE(failed.errorMessage->starts_with("Storage failed: ")) << *failed.errorMessage;
    // The banner can appear after the busy state ends, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return road.banner().has_value(); }));
    EXPECT_TRUE(road.banner()->startsWith(QStringLiteral("Storage failed: ")));
    EXPECT_EQ(road.recorder->starts.load(), 0);
    EXPECT_EQ(road.recording->recordingSessionID(), std::nullopt);
    EXPECT_EQ(road.recording->chunks().activeSessionID(), std::nullopt);
}

TEST(AppRecordingTest, TheMeterKeepsTheLast64ShapedLevels) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    ASSERT_TRUE(road.start());
    // A separate shaper is fed the same sequence, so its state follows the one used by the
    // recording and its outputs are the levels the meter should hold.
    RecordingLevelPreviewResponse shaping;
    std::vector<double> expected;
    for (int i = 0; i < 1000; ++i) {
        // The levels cycle through 0.0, 0.1, … 0.9.
        const double level = (i % 10) / 10.0;
        road.recorder->level(level);
        expected.push_back(shaping.nextLevel(level));
    }
    // Of the 1000 shaped levels, the first 936 are dropped, leaving the last 64.
    expected.erase(expected.begin(), expected.end() - 64);
    ASSERT_TRUE(waitUntil([&] { return road.recording->recordingLevels() == expected; }));
    EXPECT_EQ(road.recording->recordingLevels().size(), 64u);
}

TEST(AppRecordingTest, StopAppliesToTheRecordingWhateverIsSelected) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    RecordingSession other = test::fullSession("Other", "2026-01-01T10:00:00Z");
    other.id = Uuid::generate();
    // The other session's transcript is saved first, so it can be loaded when that session is
    // selected.
    ASSERT_TRUE(road.store->saveTranscript(test::transcript(other.id, "Earlier words"), other.id));
    road.library->updateSession(other);
    ASSERT_TRUE(road.start());
    const Uuid id = *road.recording->recordingSessionID();
    road.recorder->stopResult = outputFor(*road.store, id, {chunkAt(0, *road.store->chunkDirectory(id))});
    // The other session is selected before the stop, yet the stop must still end the running
    // recording.
    road.library->select(other.id);
    ASSERT_TRUE(road.recording->canStopRecording());
    road.recording->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
    EXPECT_EQ(road.find(id)->state, ProcessingState::complete);
    EXPECT_EQ(road.find(other.id)->state, other.state);
    // The screen keeps the selected session's transcript.
    ASSERT_TRUE(road.selectionSettled());
    ASSERT_TRUE(road.library->currentTranscript());
    EXPECT_EQ(road.library->currentTranscript()->sessionID, other.id);
}

TEST(AppRecordingTest, FailedChunksFailTheTranscript) {
    struct Case {
        const char* name;
        bool captureFailed; // else the speech processor failed it
    };
    for (const Case c : {Case{"the capture could not finish chunk 1", true},
                         Case{"chunk 1 could not be transcribed", false}}) {
        SCOPED_TRACE(c.name);
        RecordingAlone road;
        if (!c.captureFailed) {
            // Only the chunk at offset 600 fails, which is the chunk the error text calls chunk 1.
            // Every other offset gets nullopt.
            road.speech->answer = [](double offset) -> std::optional<test::FakeSpeech::Result> {
                if (offset == 600) {
                    return std::unexpected(
                        SpeechEngineError(SpeechEngineError::Case::audioUnreadable, "bad"));
                }
                return std::nullopt;
            };
        }
        ASSERT_TRUE(road.create());
        ASSERT_TRUE(road.start());
        const Uuid id = *road.recording->recordingSessionID();
        const fs::path folder = *road.store->chunkDirectory(id);
        // Chunks 0 and 2 are present. Chunk 1 is either listed as failed by the capture or
        // inserted between them, keeping the chunks in index order.
        RecordingOutput output = outputFor(*road.store, id, {chunkAt(0, folder), chunkAt(2, folder)});
        if (c.captureFailed) {
            output.failedChunks.push_back({1, 600, 600, "The chunk file could not be finished.", {}});
        } else {
            output.chunks.insert(output.chunks.begin() + 1, chunkAt(1, folder));
        }
        road.recorder->stopResult = output;
        road.recording->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        const RecordingSession done = *road.find(id);
        // A single failed chunk fails the whole transcript. No transcript is saved, but both audio
        // files and the duration are kept.
        EXPECT_EQ(done.state, ProcessingState::transcriptionFailed);
        EXPECT_EQ(done.statusMessage,
                  std::optional<std::string>("Recording saved. Local transcription failed."));
        ASSERT_TRUE(done.errorMessage);
        EXPECT_NE(done.errorMessage->find("chunk 1"), std::string::npos) << *done.errorMessage;
        EXPECT_EQ(road.banner(), std::optional<QString>(QString::fromStdString(*done.errorMessage)));
        EXPECT_EQ(done.transcriptPath, std::nullopt);
        EXPECT_TRUE(done.originalAudioPath && done.normalizedAudioPath);
        EXPECT_EQ(done.duration, 1250);
        EXPECT_EQ(road.recording->chunks().activeSessionID(), std::nullopt);
        const auto saved = road.store->loadTranscript(id);
        ASSERT_TRUE(saved);
        // Loading succeeds but finds nothing, so the transcript file was never written.
        EXPECT_FALSE(saved->has_value());
    }
}

// A work of the road that throws fails its session with the cause, keeps its audio, and the next
// recording starts as usual.
TEST(AppRecordingTest, AWorkThatThrowsFailsItsSessionAndTheNextRecordingStarts) {
    struct Case {
        const char* name;
        // Each breakage is installed before the areas are created.
        std::function<void(RecordingAlone&)> breakage;
        ProcessingState state;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"a chunk's transcription runs out of memory",
         [](RecordingAlone& road) {
             road.speech->answer = [](double offset) -> std::optional<test::FakeSpeech::Result> {
                 if (offset == 600) {
                     // The chunk at offset 600 throws std::bad_alloc during transcription. This
                     // must end as transcriptionFailed, with an error text that mentions memory
                     // running out.
                     throw std::bad_alloc();
                 }
                 return std::nullopt;
             };
         },
         ProcessingState::transcriptionFailed, "out of memory"},
        {"the capture's stop reads out of range",
         [](RecordingAlone& road) { road.recorder->duringStop = [] { (void)std::vector<int>().at(1); }; },
         ProcessingState::recordingFailed, "internal error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAlone road;
        c.breakage(road);
        ASSERT_TRUE(road.create());
        ASSERT_TRUE(road.start());
        const Uuid id = *road.recording->recordingSessionID();
        const fs::path folder = *road.store->chunkDirectory(id);
        road.recorder->stopResult = outputFor(*road.store, id, {chunkAt(0, folder), chunkAt(1, folder)});
        road.recording->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        const RecordingSession done = *road.find(id);
        EXPECT_EQ(done.state, c.state);
        ASSERT_TRUE(done.errorMessage);
        EXPECT_NE(done.errorMessage->find(c.cause), std::string::npos) << *done.errorMessage;
        EXPECT_EQ(road.banner(), std::optional<QString>(QString::fromStdString(*done.errorMessage)));
        // Only when the failure comes after the stop has completed are both audio paths checked,
        // including that the original file exists.
        if (c.state == ProcessingState::transcriptionFailed) {
            EXPECT_TRUE(done.originalAudioPath && done.normalizedAudioPath);
            EXPECT_TRUE(fs::is_regular_file(*done.originalAudioPath));
        }
        // The stopping flag is cleared even though the work ended by throwing.
        EXPECT_FALSE(road.recording->isStoppingRecording());

        // With the breakages removed, a second recording must start and complete, which shows that
        // the throw left no state behind.
        road.speech->answer = {};
        road.recorder->duringStop = {};
        ASSERT_TRUE(road.recording->canStartRecording());
        ASSERT_TRUE(road.start());
        const Uuid next = *road.recording->recordingSessionID();
        EXPECT_NE(next, id);
        road.recorder->stopResult =
            outputFor(*road.store, next, {chunkAt(0, *road.store->chunkDirectory(next))});
        road.recording->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        EXPECT_EQ(road.find(next)->state, ProcessingState::complete);
    }
}

TEST(AppRecordingTest, FinalisationFailures) {
    struct Case {
        const char* name;
        bool speech;                    // the chunk has words
        bool audio;                     // the stop names files
        // A null sentence means the error text comes from the store. That text is only checked
        // against the banner.
        const char* sentence;           // none: the store's own sentence, as the banner shows it
        bool transcriptBlocked = false; // a folder stands where the transcript goes
    };
    const Case cases[] = {
        {"no words and no audio", false, false,
         "No spoken transcript was produced from the recording chunks."},
        {"no words", false, true, "No spoken transcript was produced from the recording chunks."},
        {"no audio file", true, false, "Recording saved, but the final audio file is missing."},
        {"the transcript cannot be written", true, true, nullptr, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAlone road;
        if (!c.speech) {
            road.speech->answer = [](double) -> std::optional<test::FakeSpeech::Result> {
                return std::unexpected(SpeechProcessingError::emptyTranscript());
            };
        }
        ASSERT_TRUE(road.create());
        ASSERT_TRUE(road.start());
        const Uuid id = *road.recording->recordingSessionID();
        RecordingOutput output;
        output.chunks = {chunkAt(0, *road.store->chunkDirectory(id))};
        // An empty original audio URL means the stop names no audio file. Where c.audio is set,
        // outputFor replaces the output but keeps the same chunk list.
        output.originalAudioURL = "";
        if (c.audio) {
            output = outputFor(*road.store, id, output.chunks);
        }
        road.recorder->stopResult = output;
        const fs::path transcriptFile = *road.store->transcriptURL(id);
        if (c.transcriptBlocked) {
            // Creating a child inside turns the transcript path into a non-empty folder, so the
            // transcript cannot be written there.
            fs::create_directories(transcriptFile / "in-the-way");
        }
        road.recording->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        const RecordingSession done = *road.find(id);
        EXPECT_EQ(done.state, ProcessingState::transcriptionFailed);
        EXPECT_EQ(done.statusMessage,
                  std::optional<std::string>("Recording saved. Local transcription failed."));
        if (c.sentence) {
            EXPECT_EQ(done.errorMessage, std::optional<std::string>(c.sentence));
        } else {
            ASSERT_TRUE(done.errorMessage);
            EXPECT_EQ(road.banner(), std::optional(QString::fromStdString(*done.errorMessage)));
            // A failed write leaves neither a transcript file nor a transcript path on the
            // session.
            EXPECT_FALSE(fs::is_regular_file(transcriptFile));
            EXPECT_EQ(done.transcriptPath, std::nullopt);
        }
        EXPECT_EQ(road.recording->chunks().activeSessionID(), std::nullopt);
    }
}

TEST(AppRecordingTest, DeletedWhileTheChunkChainIsAwaited) {
    RecordingAlone road;
    Gate gate;
    // The gate holds the speech work on chunk 0 until it is opened, which keeps the session in
    // transcribing while it is deleted.
    road.speech->gate = &gate;
    ASSERT_TRUE(road.create());
    ASSERT_TRUE(road.start());
    const Uuid id = *road.recording->recordingSessionID();
    road.recorder->stopResult = outputFor(*road.store, id, {chunkAt(0, *road.store->chunkDirectory(id))});
    road.recording->stopRecording();
    ASSERT_TRUE(waitUntil([&] {
        const auto* session = road.find(id);
        return session && session->state == ProcessingState::transcribing && gate.arrivals() == 1;
    }));
    // Pending saves are written before the delete, so the empty list on disk at the end comes from
    // the delete.
    road.flushSessionSaves();
    road.library->deleteSession(id);
    ASSERT_EQ(road.find(id), nullptr);
    // The spy is created after the delete, so the delete's own change is not counted. A count of
    // zero shows that the finishing work did not touch the list again.
    QSignalSpy sessions(road.library, &AppLibrary::sessionsChanged);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
    road.flushSessionSaves();
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_EQ(road.banner(), std::optional<QString>(QStringLiteral("The operation was cancelled.")));
    EXPECT_EQ(road.recording->chunks().activeSessionID(), std::nullopt);
    // The finished chunk's transcript file is not written for a deleted session.
    EXPECT_FALSE(fs::exists(*road.store->chunkTranscriptURL(id, 0)));
    const auto stored = road.store->loadSessions();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
}

TEST(AppRecordingTest, AFailedStopKeepsTheAudioThatExists) {
    RecordingAlone road;
    ASSERT_TRUE(road.create());
    ASSERT_TRUE(road.start());
    const Uuid id = *road.recording->recordingSessionID();
    // An output with no chunks still names the session's audio files. The original one is kept as
    // the recorded audio.
    RecordingOutput partial = outputFor(*road.store, id, {});
    std::ofstream(*partial.normalizedAudioURL, std::ios::trunc); // left empty: not kept
    road.recorder->stopResult = std::unexpected(RecordingStopFailure{
        AudioCaptureError::recordingFailed("The connection to the sound server was lost."), partial});
    road.recording->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
    const RecordingSession failed = *road.find(id);
    EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
    EXPECT_EQ(failed.statusMessage,
              std::optional<std::string>("Recording interrupted. The audio recorded until then was kept."));
    EXPECT_EQ(failed.originalAudioPath, std::optional<std::string>(partial.originalAudioURL.string()));
    EXPECT_EQ(failed.normalizedAudioPath, std::nullopt);
    // A failed stop sets no end time.
    EXPECT_EQ(failed.endedAt, std::nullopt);
    EXPECT_FALSE(road.recording->isStoppingRecording());
    EXPECT_EQ(road.recording->recordingSessionID(), std::nullopt);
    EXPECT_TRUE(road.library->canDeleteSession(failed));
    EXPECT_TRUE(road.recording->canStartRecording());
}

TEST(AppRecordingTest, AFailedStopGivesTheAdviceOfItsCause) {
    struct Case {
        const char* name;
        AudioCaptureError error;
        const char* language;
        const char* status;
        const char* sentence;
    };
    const Case cases[] = {
        {"ffmpeg missing in English", AudioCaptureError::ffmpegMissing(), "en-US",
         "Recording could not be saved.",
         "ffmpeg was not found. Install it with your package manager to normalize captured audio."},
        {"ffmpeg missing in Portuguese", AudioCaptureError::ffmpegMissing(), "pt-BR",
         "Não foi possível salvar a gravação.",
         "ffmpeg não foi encontrado. Instale com o gerenciador de pacotes para normalizar o áudio "
         "capturado."},
        {"ffmpeg missing in Spanish", AudioCaptureError::ffmpegMissing(), "es-ES",
         "No se pudo guardar la grabación.",
         "No se encontró ffmpeg. Instálalo con el gestor de paquetes para normalizar el audio capturado."},
        {"the system audio lost, as the sound server says",
         AudioCaptureError::recordingFailed("The monitor source went away.",
                                            AudioCaptureError::Source::systemAudio),
         "en-US", "Recording could not be saved.",
         "System audio capture needs access to an active sound output to record meetings."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAlone road;
        ASSERT_TRUE(road.create({c.language}));
        ASSERT_TRUE(road.start());
        const Uuid id = *road.recording->recordingSessionID();
        // This stop failure carries no partial output, so there is no audio to keep.
        road.recorder->stopResult = std::unexpected(RecordingStopFailure{c.error, std::nullopt});
        road.recording->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy(); }));
        const RecordingSession failed = *road.find(id);
        EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
        EXPECT_EQ(failed.statusMessage, std::optional<std::string>(c.status));
        EXPECT_EQ(failed.errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(road.banner(), std::optional<QString>(QString::fromUtf8(c.sentence)));
    }
}

// A recording that breaks while it runs fails at once with the reason in the interface's
// language, is stopped as at a normal stop, and keeps its audio and its chunks' transcription,
// also when the failure comes before the start has returned.
TEST(AppRecordingTest, ARecordingThatBreaksFailsAtOnceAndKeepsWhatItCaptured) {
    using Fault = AudioCaptureError::Fault;
    const struct {
        const char* name;
        Fault fault;
        std::vector<std::string> languages;
        bool beforeTheStartReturns;
        const char* sentence;
    } cases[] = {
        {"sound server gone",
         Fault::soundServerLost,
         {"en-US"},
         false,
         "The recording stopped: the connection to the sound server was lost."},
        {"sound server gone, Portuguese",
         Fault::soundServerLost,
         {"pt-BR"},
         true,
         "A gravação parou: a conexão com o servidor de som foi perdida."},
        {"stream ended, Spanish",
         Fault::streamEnded,
         {"es"},
         false,
         "La grabación se detuvo: el servidor de sonido terminó el flujo de audio."},
        {"disk full", Fault::diskFull, {"en-US"}, true, "The recording stopped: the disk is full."},
        {"disk full, Portuguese", Fault::diskFull, {"pt-BR"}, false, "A gravação parou: o disco está cheio."},
        {"file not written, Spanish",
         Fault::fileWriteFailed,
         {"es"},
         false,
         "La grabación se detuvo: no se pudo escribir el audio en el disco."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingAlone road;
        // The raiser's message names the capture: the fault, not the word, decides the sentence.
        const auto error =
            AudioCaptureError::interrupted("The sound server refused access to audio capture.", c.fault);
        if (c.beforeTheStartReturns) {
            road.recorder->failureDuringStart = error;
        }
        ASSERT_TRUE(road.create(c.languages));
        road.recording->startRecording();
        // The test waits for the session, not for a recording id, because a failure during the
        // start can clear the id before it is ever seen.
        ASSERT_TRUE(waitUntil([&] { return !road.library->sessions().empty(); }));
        const Uuid id = road.library->sessions().front().id;
        if (!c.beforeTheStartReturns) {
            ASSERT_TRUE(waitUntil([&] { return road.recording->recordingSessionID().has_value(); }));
        }
        const fs::path folder = *road.store->chunkDirectory(id);
        RecordingOutput partial = outputFor(*road.store, id, {chunkAt(0, folder, 3)});
        // Stopping the broken capture yields a failure that still carries the partial output, so
        // its audio path ends up on the session.
        road.recorder->stopResult = std::unexpected(RecordingStopFailure{error, partial});
        if (!c.beforeTheStartReturns) {
            // The failure is reported only after the capture is running.
            road.recorder->fail(error);
            road.recorder->fail(error); // reported once by the capture, taken once here
        }
        ASSERT_TRUE(waitUntil([&] {
            const auto* session = road.find(id);
            return session && session->state == ProcessingState::recordingFailed;
        }));
        EXPECT_EQ(road.find(id)->errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(road.banner(), std::optional<QString>(QString::fromUtf8(c.sentence)));
        // Both conditions must hold: the work has ended and the recording id has been cleared.
        ASSERT_TRUE(waitUntil([&] { return !road.isBusy() && !road.recording->recordingSessionID(); }));
        const RecordingSession failed = *road.find(id);
        EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
        EXPECT_EQ(failed.errorMessage, std::optional<std::string>(c.sentence));
        // The status is the interrupted text in the road's language, whichever fault occurred.
        EXPECT_EQ(failed.statusMessage,
                  std::optional<std::string>(
                      AppRecordingRecovery::statusRecordingInterrupted(road.language).toStdString()));
        EXPECT_EQ(failed.originalAudioPath, std::optional<std::string>(partial.originalAudioURL.string()));
        // The capture is stopped exactly once, whether the fault was reported during the start or
        // twice afterwards.
        EXPECT_EQ(road.recorder->stops.load(), 1);
        EXPECT_FALSE(road.recording->isStoppingRecording());
        EXPECT_TRUE(road.recording->canStartRecording());
        // The chunk captured before the failure is still transcribed.
        ASSERT_TRUE(waitUntil([&] { return road.recording->chunks().recordingChunks().contains(0); }));
        road.recording->stopRecording(); // nothing left to stop
        // The later stopRecording does not stop the capture again.
        EXPECT_EQ(road.recorder->stops.load(), 1);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
