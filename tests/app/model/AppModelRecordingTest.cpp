// The recording road through the model with stand-in capture and speech: the start and its
// failures, the meter and clock, the chunk chain, the stop with its finished transcript, and the
// sessions a closed app left half-way.
#include "app/model/AppModel.h"

#include "QtPrinters.h"
#include "RecordingRoadFakes.h"
#include "platform/av/AudioFileDecoder.h"
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "support/AudioFixtures.h"
#include "support/FileSystemProbes.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vz {
namespace {

namespace fs = std::filesystem;
using test::Gate;
using test::RecordingModel;
using test::waitUntil;

RecordedAudioChunk chunkAt(std::int64_t index, const fs::path& folder, double seconds = 600) {
    RecordedAudioChunk chunk = test::chunk(index, folder);
    chunk.startOffset = seconds * static_cast<double>(index);
    chunk.duration = seconds;
    return chunk;
}

void writeBytes(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

RecordingOutput outputFor(AppModel& model, const Uuid& id, std::vector<RecordedAudioChunk> chunks) {
    RecordingOutput output;
    output.originalAudioURL = *model.fileStore()->audioURL(id, "audio.m4a");
    output.normalizedAudioURL = *model.fileStore()->normalizedAudioURL(id);
    writeBytes(output.originalAudioURL, 100);
    writeBytes(*output.normalizedAudioURL, 100);
    output.duration = 1250;
    output.chunks = std::move(chunks);
    return output;
}

const RecordingSession* find(const AppModel& model, const Uuid& id) {
    for (const auto& session : model.sessions()) {
        if (session.id == id) {
            return &session;
        }
    }
    return nullptr;
}

TEST(AppModelRecordingTest, DefaultTitlesInTheThreeLanguages) {
    test::ScopedEnvironmentVariable zone{"TZ", "UTC"};
    tzset();
    const DateTime instant = test::at("2026-03-04T17:06:07Z");
    EXPECT_EQ(AppModel::defaultTitle(instant, AppLanguage::english),
              QString::fromUtf8("Recording Mar 4, 2026, 5:06\u202FPM"));
    EXPECT_EQ(AppModel::defaultTitle(instant, AppLanguage::portugueseBrazil),
              QString::fromUtf8("Gravação 4 de mar. de 2026, 17:06"));
    EXPECT_EQ(AppModel::defaultTitle(instant, AppLanguage::spanish),
              QString::fromUtf8("Grabación 4 mar 2026, 17:06"));
}

TEST(AppModelRecordingTest, StartCreatesTheSessionAndRunsTheCapture) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    model->setSelectedMicrophoneID(QStringLiteral("desk-mic"));
    model->startRecording();
    // The new session is in the list and selected before the capture has started.
    ASSERT_EQ(model->sessions().size(), 1u);
    const RecordingSession created = model->sessions().front();
    EXPECT_EQ(model->selectedSessionID(), std::optional<Uuid>(created.id));
    EXPECT_EQ(created.state, ProcessingState::recording);
    EXPECT_EQ(created.statusMessage, std::optional<std::string>("Recording microphone and system audio"));
    EXPECT_EQ(created.sourceMode, SourceMode::microphoneAndSystem);
    EXPECT_EQ(created.startedAt, road.fixture.now);
    EXPECT_EQ(created.title, AppModel::defaultTitle(road.fixture.now, AppLanguage::english).toStdString());
    EXPECT_TRUE(model->isBusy());
    EXPECT_EQ(model->activeChunkSessionID(), std::optional<Uuid>(created.id));

    ASSERT_TRUE(waitUntil([&] { return model->recordingSessionID().has_value() && !model->isBusy(); }));
    EXPECT_EQ(model->recordingSessionID(), std::optional<Uuid>(created.id));
    EXPECT_EQ(road.recorder->microphone(), std::optional<std::string>("desk-mic"));
    EXPECT_EQ(road.recorder->mode(), SourceMode::microphoneAndSystem);
    EXPECT_EQ(model->sessions().front().statusMessage,
              std::optional<std::string>("Capturing Desk Mic and system audio"));
    // The list on disk names the session.
    model->flushSessionSaves();
    const auto stored = model->fileStore()->loadSessions();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->front().id, created.id);

    // The clock: a tick writes the elapsed time in memory only.
    ASSERT_TRUE(road.fixture.lastTimer);
    EXPECT_DOUBLE_EQ(road.fixture.lastTimer->interval(), 0.25);
    road.fixture.now += std::chrono::seconds(42);
    road.fixture.lastTimer->tick();
    ASSERT_TRUE(waitUntil([&] { return model->recordingElapsed() == 42; }));
    EXPECT_EQ(model->sessions().front().duration, 42);
    EXPECT_EQ(model->displayDuration(model->sessions().front()), 42);

    // A second start while it records does nothing, whatever is selected.
    model->select(std::nullopt);
    model->startRecording();
    EXPECT_EQ(model->sessions().size(), 1u);
    EXPECT_EQ(road.recorder->starts.load(), 1);
}

TEST(AppModelRecordingTest, StartWithoutPermissionShowsTheGuideOnly) {
    RecordingModel road;
    road.fixture.permissions.screenRecording = CapturePermissionValue::denied;
    auto model = road.create();
    ASSERT_TRUE(model);
    model->startRecording();
    EXPECT_TRUE(model->showPermissionGuide());
    EXPECT_TRUE(model->sessions().empty());
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(road.recorder->starts.load(), 0);
}

TEST(AppModelRecordingTest, SystemDefaultMicrophoneIsPassedAsNone) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    model->setSelectedSourceMode(SourceMode::systemAudio);
    model->setSelectedMicrophoneID(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    ASSERT_TRUE(RecordingModel::start(*model));
    EXPECT_EQ(road.recorder->microphone(), std::nullopt);
    EXPECT_EQ(model->sessions().front().statusMessage,
              std::optional<std::string>("Capturing System Default and system audio"));
}

TEST(AppModelRecordingTest, AFailedCaptureStartGivesTheAdviceOfItsCause) {
    struct Case {
        const char* name;
        AudioCaptureError error;
        const char* language;
        const char* status;
        const char* sentence;
    };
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
        RecordingModel road;
        road.recorder->startResult = std::unexpected(c.error);
        auto model = road.create({c.language});
        ASSERT_TRUE(model);
        model->startRecording();
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        ASSERT_EQ(model->sessions().size(), 1u);
        const RecordingSession& failed = model->sessions().front();
        EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
        EXPECT_EQ(failed.statusMessage, std::optional<std::string>(c.status));
        EXPECT_EQ(failed.errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(model->bannerMessage(), std::optional<QString>(QString::fromUtf8(c.sentence)));
        EXPECT_EQ(model->recordingSessionID(), std::nullopt);
        EXPECT_TRUE(model->canStartRecording());
    }
}

TEST(AppModelRecordingTest, AFailedFirstSaveStartsNoCapture) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    model->flushSessionSaves();
    {
        test::FileSizeLimit limit(16);
        model->startRecording();
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        model->flushSessionSaves();
    }
    ASSERT_EQ(model->sessions().size(), 1u);
    const RecordingSession& failed = model->sessions().front();
    EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
    ASSERT_TRUE(failed.errorMessage);
    EXPECT_TRUE(failed.errorMessage->starts_with("Storage failed: ")) << *failed.errorMessage;
    ASSERT_TRUE(waitUntil([&] { return model->bannerMessage().has_value(); }));
    EXPECT_TRUE(model->bannerMessage()->startsWith(QStringLiteral("Storage failed: ")));
    EXPECT_EQ(road.recorder->starts.load(), 0);
    EXPECT_EQ(model->recordingSessionID(), std::nullopt);
    EXPECT_EQ(model->activeChunkSessionID(), std::nullopt);
}

TEST(AppModelRecordingTest, TheMeterKeepsTheLast64ShapedLevels) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(RecordingModel::start(*model));
    RecordingLevelPreviewResponse shaping;
    std::vector<double> expected;
    for (int i = 0; i < 1000; ++i) {
        const double level = (i % 10) / 10.0;
        road.recorder->level(level);
        expected.push_back(shaping.nextLevel(level));
    }
    expected.erase(expected.begin(), expected.end() - 64);
    ASSERT_TRUE(waitUntil([&] { return model->recordingLevels() == expected; }));
    EXPECT_EQ(model->recordingLevels().size(), 64u);
}

TEST(AppModelRecordingTest, ChunksAreTranscribedOnceEachOneAtATimeInOrder) {
    const std::pair<const char*, const char*> hints[] = {{"en-US", "en"}, {"pt-BR", "pt"}, {"es-ES", "es"}};
    for (const auto& [language, hint] : hints) {
        SCOPED_TRACE(language);
        RecordingModel road;
        Gate gate;
        road.speech->gate = &gate;
        road.speech->answer = [](double offset) -> std::optional<test::FakeSpeech::Result> {
            if (offset == 600) {
                return std::unexpected(
                    SpeechEngineError(SpeechEngineError::Case::recognitionFailed, "engine"));
            }
            if (offset == 1800) {
                return std::unexpected(SpeechProcessingError::emptyTranscript());
            }
            return std::nullopt;
        };
        auto model = road.create({language});
        ASSERT_TRUE(model);
        ASSERT_TRUE(RecordingModel::start(*model));
        const Uuid id = *model->recordingSessionID();
        const fs::path folder = *model->fileStore()->chunkDirectory(id);
        for (int index = 0; index < 4; ++index) {
            road.recorder->chunk(chunkAt(index, folder));
        }
        road.recorder->chunk(chunkAt(0, folder)); // reported again
        ASSERT_TRUE(waitUntil([&] { return model->recordingChunks().size() == 4 && gate.arrivals() == 1; }));
        // The manifest lists every chunk while the first is still being transcribed.
        model->flushSessionSaves();
        const auto manifest = model->fileStore()->loadChunkManifest(id);
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->size(), 4u);
        gate.open();
        ASSERT_TRUE(waitUntil(
            [&] { return model->chunkTranscripts().size() + model->chunkProcessingFailures().size() == 4; }));
        const auto calls = road.speech->calls();
        ASSERT_EQ(calls.size(), 4u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].startOffset, 600.0 * static_cast<double>(i));
            EXPECT_EQ(calls[i].hint, std::optional<std::string>(hint));
        }
        EXPECT_EQ(road.speech->mostAtOnce(), 1);
        ASSERT_EQ(model->chunkProcessingFailures().size(), 1u);
        EXPECT_TRUE(model->chunkProcessingFailures().front().find("1") != std::string::npos);
        EXPECT_EQ(model->chunkTranscripts().count(1), 0u);
        // The silent chunk is an empty transcript, saved like the others.
        ASSERT_EQ(model->chunkTranscripts().count(3), 1u);
        EXPECT_TRUE(model->chunkTranscripts().at(3).segments.empty());
        EXPECT_EQ(model->chunkTranscripts().at(3).diarization.speakerCount, 0);
        const auto silent = model->fileStore()->loadChunkTranscript(id, 3);
        ASSERT_TRUE(silent && *silent);
        EXPECT_TRUE((*silent)->segments.empty());
    }
}

TEST(AppModelRecordingTest, StopRunsTheRoadToTheMemo) {
    RecordingModel road;
    Gate stopGate;
    road.recorder->stopGate = &stopGate;
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recordingSessionID();
    const fs::path folder = *model->fileStore()->chunkDirectory(id);
    road.recorder->chunk(chunkAt(0, folder));
    ASSERT_TRUE(waitUntil([&] { return model->chunkTranscripts().size() == 1; }));
    // Chunk 0 comes back with the stop too; chunk 1 only with the stop.
    road.recorder->stopResult = outputFor(*model, id, {chunkAt(0, folder), chunkAt(1, folder)});

    QSignalSpy sessions(model.get(), &AppModel::sessionsChanged);
    std::vector<std::pair<ProcessingState, std::optional<std::string>>> seen;
    QObject::connect(model.get(), &AppModel::sessionsChanged, [&] {
        if (const auto* session = find(*model, id);
            session && (seen.empty() || seen.back().first != session->state)) {
            seen.emplace_back(session->state, session->statusMessage);
        }
    });
    model->stopRecording();
    EXPECT_TRUE(model->isStoppingRecording());
    EXPECT_FALSE(model->canStopRecording());
    EXPECT_EQ(find(*model, id)->statusMessage, std::optional<std::string>("Stopping and saving recording."));
    model->stopRecording(); // a second stop is refused
    stopGate.open();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    model->flushSessionSaves();

    EXPECT_EQ(road.recorder->stops.load(), 1);
    EXPECT_EQ(road.speech->calls().size(), 2u);
    const std::vector<ProcessingState> states = [&] {
        std::vector<ProcessingState> list;
        for (const auto& [state, status] : seen) {
            list.push_back(state);
        }
        return list;
    }();
    EXPECT_EQ(states,
              (std::vector<ProcessingState>{ProcessingState::recording, ProcessingState::recorded,
                                            ProcessingState::transcribing, ProcessingState::memoGenerating,
                                            ProcessingState::complete}));
    EXPECT_EQ(seen[1].second, std::optional<std::string>("Recording saved. Starting local transcription."));
    EXPECT_EQ(seen[3].second, std::optional<std::string>("Generating structured memo with Codex CLI"));
    const RecordingSession done = *find(*model, id);
    EXPECT_EQ(done.endedAt, std::optional<DateTime>(road.fixture.now));
    EXPECT_EQ(done.duration, 1250);
    EXPECT_EQ(done.title, "Weekly sync");
    EXPECT_FALSE(model->isStoppingRecording());
    EXPECT_EQ(model->recordingSessionID(), std::nullopt);
    EXPECT_EQ(model->activeChunkSessionID(), std::nullopt);
    // Merged in time order, re-labelled from the whole recording's 16 kHz file.
    const auto saved = model->fileStore()->loadTranscript(id);
    ASSERT_TRUE(saved && *saved);
    ASSERT_EQ((*saved)->segments.size(), 2u);
    EXPECT_EQ((*saved)->segments[0].start, 0);
    EXPECT_EQ((*saved)->segments[1].start, 600);
    EXPECT_EQ((*saved)->segments[0].speakerLabel, "Relabelled");
    EXPECT_TRUE(road.speech->relabelledFrom().string().ends_with("16khz-mono.wav"));
    EXPECT_EQ(model->currentTranscript(), **saved);
    const auto manifest = model->fileStore()->loadChunkManifest(id);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->size(), 2u);
}

TEST(AppModelRecordingTest, StopAppliesToTheRecordingWhateverIsSelected) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    RecordingSession other = test::fullSession("Other", "2026-01-01T10:00:00Z");
    other.id = Uuid::generate();
    ASSERT_TRUE(model->fileStore()->saveTranscript(test::transcript(other.id, "Earlier words"), other.id));
    model->updateSession(other);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recordingSessionID();
    road.recorder->stopResult = outputFor(*model, id, {chunkAt(0, *model->fileStore()->chunkDirectory(id))});
    model->select(other.id);
    ASSERT_TRUE(model->canStopRecording());
    model->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(find(*model, id)->state, ProcessingState::complete);
    EXPECT_EQ(find(*model, other.id)->state, other.state);
    // The screen keeps the selected session's transcript.
    ASSERT_TRUE(test::selectionSettled(*model));
    ASSERT_TRUE(model->currentTranscript());
    EXPECT_EQ(model->currentTranscript()->sessionID, other.id);
}

TEST(AppModelRecordingTest, FailedChunksFailTheTranscript) {
    struct Case {
        const char* name;
        bool captureFailed; // else the speech processor failed it
    };
    for (const Case c : {Case{"the capture could not finish chunk 1", true},
                         Case{"chunk 1 could not be transcribed", false}}) {
        SCOPED_TRACE(c.name);
        RecordingModel road;
        if (!c.captureFailed) {
            road.speech->answer = [](double offset) -> std::optional<test::FakeSpeech::Result> {
                if (offset == 600) {
                    return std::unexpected(
                        SpeechEngineError(SpeechEngineError::Case::audioUnreadable, "bad"));
                }
                return std::nullopt;
            };
        }
        auto model = road.create();
        ASSERT_TRUE(model);
        ASSERT_TRUE(RecordingModel::start(*model));
        const Uuid id = *model->recordingSessionID();
        const fs::path folder = *model->fileStore()->chunkDirectory(id);
        RecordingOutput output = outputFor(*model, id, {chunkAt(0, folder), chunkAt(2, folder)});
        if (c.captureFailed) {
            output.failedChunks.push_back({1, 600, 600, "The chunk file could not be finished.", {}});
        } else {
            output.chunks.insert(output.chunks.begin() + 1, chunkAt(1, folder));
        }
        road.recorder->stopResult = output;
        model->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        const RecordingSession done = *find(*model, id);
        EXPECT_EQ(done.state, ProcessingState::transcriptionFailed);
        EXPECT_EQ(done.statusMessage,
                  std::optional<std::string>("Recording saved. Local transcription failed."));
        ASSERT_TRUE(done.errorMessage);
        EXPECT_NE(done.errorMessage->find("chunk 1"), std::string::npos) << *done.errorMessage;
        EXPECT_EQ(model->bannerMessage(), std::optional<QString>(QString::fromStdString(*done.errorMessage)));
        EXPECT_EQ(done.transcriptPath, std::nullopt);
        EXPECT_TRUE(done.originalAudioPath && done.normalizedAudioPath);
        EXPECT_EQ(done.duration, 1250);
        EXPECT_EQ(model->activeChunkSessionID(), std::nullopt);
        const auto saved = model->fileStore()->loadTranscript(id);
        ASSERT_TRUE(saved);
        EXPECT_FALSE(saved->has_value());
    }
}

TEST(AppModelRecordingTest, FinalisationFailures) {
    struct Case {
        const char* name;
        bool speech;                    // the chunk has words
        bool audio;                     // the stop names files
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
        RecordingModel road;
        if (!c.speech) {
            road.speech->answer = [](double) -> std::optional<test::FakeSpeech::Result> {
                return std::unexpected(SpeechProcessingError::emptyTranscript());
            };
        }
        auto model = road.create();
        ASSERT_TRUE(model);
        ASSERT_TRUE(RecordingModel::start(*model));
        const Uuid id = *model->recordingSessionID();
        RecordingOutput output;
        output.chunks = {chunkAt(0, *model->fileStore()->chunkDirectory(id))};
        output.originalAudioURL = "";
        if (c.audio) {
            output = outputFor(*model, id, output.chunks);
        }
        road.recorder->stopResult = output;
        const fs::path transcriptFile = *model->fileStore()->transcriptURL(id);
        if (c.transcriptBlocked) {
            fs::create_directories(transcriptFile / "in-the-way");
        }
        model->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        const RecordingSession done = *find(*model, id);
        EXPECT_EQ(done.state, ProcessingState::transcriptionFailed);
        EXPECT_EQ(done.statusMessage,
                  std::optional<std::string>("Recording saved. Local transcription failed."));
        if (c.sentence) {
            EXPECT_EQ(done.errorMessage, std::optional<std::string>(c.sentence));
        } else {
            ASSERT_TRUE(done.errorMessage);
            EXPECT_EQ(model->bannerMessage(), std::optional(QString::fromStdString(*done.errorMessage)));
            EXPECT_FALSE(fs::is_regular_file(transcriptFile));
            EXPECT_EQ(done.transcriptPath, std::nullopt);
        }
        EXPECT_EQ(model->activeChunkSessionID(), std::nullopt);
    }
}

TEST(AppModelRecordingTest, DeletedWhileTheChunkChainIsAwaited) {
    RecordingModel road;
    Gate gate;
    road.speech->gate = &gate;
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recordingSessionID();
    road.recorder->stopResult = outputFor(*model, id, {chunkAt(0, *model->fileStore()->chunkDirectory(id))});
    model->stopRecording();
    ASSERT_TRUE(waitUntil([&] {
        const auto* session = find(*model, id);
        return session && session->state == ProcessingState::transcribing && gate.arrivals() == 1;
    }));
    model->flushSessionSaves();
    model->deleteSession(id);
    ASSERT_EQ(find(*model, id), nullptr);
    QSignalSpy sessions(model.get(), &AppModel::sessionsChanged);
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    model->flushSessionSaves();
    EXPECT_EQ(sessions.count(), 0);
    EXPECT_EQ(model->bannerMessage(), std::optional<QString>(QStringLiteral("The operation was cancelled.")));
    EXPECT_EQ(model->activeChunkSessionID(), std::nullopt);
    EXPECT_FALSE(fs::exists(*model->fileStore()->chunkTranscriptURL(id, 0)));
    const auto stored = model->fileStore()->loadSessions();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->empty());
}

TEST(AppModelRecordingTest, AFailedStopKeepsTheAudioThatExists) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recordingSessionID();
    RecordingOutput partial = outputFor(*model, id, {});
    std::ofstream(*partial.normalizedAudioURL, std::ios::trunc); // left empty: not kept
    road.recorder->stopResult = std::unexpected(RecordingStopFailure{
        AudioCaptureError::recordingFailed("The connection to the sound server was lost."), partial});
    model->stopRecording();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    const RecordingSession failed = *find(*model, id);
    EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
    EXPECT_EQ(failed.statusMessage,
              std::optional<std::string>("Recording interrupted. The audio recorded until then was kept."));
    EXPECT_EQ(failed.originalAudioPath, std::optional<std::string>(partial.originalAudioURL.string()));
    EXPECT_EQ(failed.normalizedAudioPath, std::nullopt);
    EXPECT_EQ(failed.endedAt, std::nullopt);
    EXPECT_FALSE(model->isStoppingRecording());
    EXPECT_EQ(model->recordingSessionID(), std::nullopt);
    EXPECT_TRUE(model->canDeleteSession(failed));
    EXPECT_TRUE(model->canStartRecording());
}

TEST(AppModelRecordingTest, AFailedStopGivesTheAdviceOfItsCause) {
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
        RecordingModel road;
        auto model = road.create({c.language});
        ASSERT_TRUE(model);
        ASSERT_TRUE(RecordingModel::start(*model));
        const Uuid id = *model->recordingSessionID();
        road.recorder->stopResult = std::unexpected(RecordingStopFailure{c.error, std::nullopt});
        model->stopRecording();
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
        const RecordingSession failed = *find(*model, id);
        EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
        EXPECT_EQ(failed.statusMessage, std::optional<std::string>(c.status));
        EXPECT_EQ(failed.errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(model->bannerMessage(), std::optional<QString>(QString::fromUtf8(c.sentence)));
    }
}

// A recording that breaks while it runs fails at once with the reason in the interface's
// language, is stopped as at a normal stop, and keeps its audio and its chunks' transcription,
// also when the failure comes before the start has returned.
TEST(AppModelRecordingTest, ARecordingThatBreaksFailsAtOnceAndKeepsWhatItCaptured) {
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
        RecordingModel road;
        // The raiser's message names the capture: the fault, not the word, decides the sentence.
        const auto error =
            AudioCaptureError::interrupted("The sound server refused access to audio capture.", c.fault);
        if (c.beforeTheStartReturns) {
            road.recorder->failureDuringStart = error;
        }
        auto model = road.create(c.languages);
        ASSERT_TRUE(model);
        model->startRecording();
        ASSERT_TRUE(waitUntil([&] { return !model->sessions().empty(); }));
        const Uuid id = model->sessions().front().id;
        if (!c.beforeTheStartReturns) {
            ASSERT_TRUE(waitUntil([&] { return model->recordingSessionID().has_value(); }));
        }
        const fs::path folder = *model->fileStore()->chunkDirectory(id);
        RecordingOutput partial = outputFor(*model, id, {chunkAt(0, folder, 3)});
        road.recorder->stopResult = std::unexpected(RecordingStopFailure{error, partial});
        if (!c.beforeTheStartReturns) {
            road.recorder->fail(error);
            road.recorder->fail(error); // reported once by the capture, taken once here
        }
        ASSERT_TRUE(waitUntil([&] {
            const auto* session = find(*model, id);
            return session && session->state == ProcessingState::recordingFailed;
        }));
        EXPECT_EQ(find(*model, id)->errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(model->bannerMessage(), std::optional<QString>(QString::fromUtf8(c.sentence)));
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy() && !model->recordingSessionID(); }));
        const RecordingSession failed = *find(*model, id);
        EXPECT_EQ(failed.state, ProcessingState::recordingFailed);
        EXPECT_EQ(failed.errorMessage, std::optional<std::string>(c.sentence));
        EXPECT_EQ(failed.statusMessage,
                  std::optional<std::string>(
                      AppModel::statusRecordingInterrupted(model->appLanguage()).toStdString()));
        EXPECT_EQ(failed.originalAudioPath, std::optional<std::string>(partial.originalAudioURL.string()));
        EXPECT_EQ(road.recorder->stops.load(), 1);
        EXPECT_FALSE(model->isStoppingRecording());
        EXPECT_TRUE(model->canStartRecording());
        // The chunk captured before the failure is still transcribed.
        ASSERT_TRUE(waitUntil([&] { return model->recordingChunks().contains(0); }));
        model->stopRecording(); // nothing left to stop
        EXPECT_EQ(road.recorder->stops.load(), 1);
    }
}

TEST(AppModelRecordingTest, AMemoRetryDuringAnotherSessionsStopBothEndRight) {
    RecordingModel road;
    Gate memoGate;
    road.memo->gate = &memoGate;
    auto model = road.create();
    ASSERT_TRUE(model);
    RecordingSession earlier = test::fullSession("Earlier", "2026-01-01T10:00:00Z");
    earlier.id = Uuid::generate();
    earlier.state = ProcessingState::memoFailed;
    ASSERT_TRUE(
        model->fileStore()->saveTranscript(test::transcript(earlier.id, "Earlier words"), earlier.id));
    model->updateSession(earlier);
    ASSERT_TRUE(RecordingModel::start(*model));
    const Uuid id = *model->recordingSessionID();
    road.recorder->stopResult = outputFor(*model, id, {chunkAt(0, *model->fileStore()->chunkDirectory(id))});
    model->stopRecording();
    model->select(earlier.id);
    // The retry takes the transcript on screen, shown once the selection's files are read.
    ASSERT_TRUE(test::selectionSettled(*model));
    model->retryCodexMemo();
    ASSERT_TRUE(waitUntil([&] { return memoGate.arrivals() == 2; }));
    memoGate.open();
    ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }));
    EXPECT_EQ(find(*model, id)->state, ProcessingState::complete);
    EXPECT_EQ(find(*model, earlier.id)->state, ProcessingState::complete);
    EXPECT_EQ(model->activeChunkSessionID(), std::nullopt);
    EXPECT_FALSE(model->isStoppingRecording());
}

TEST(AppModelRecordingTest, MergeOfChunkTranscripts) {
    const Uuid id = Uuid::generate();
    const auto document = [&](std::vector<double> starts, std::vector<std::string> labels, std::int64_t count,
                              std::optional<std::string> rttm,
                              std::optional<std::string> hint = std::nullopt) {
        TranscriptDocument d;
        d.sessionID = Uuid::generate();
        d.languageHint = std::move(hint);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            TranscriptSegment segment;
            segment.id = Uuid::generate();
            segment.start = starts[i];
            segment.end = starts[i] + 1;
            segment.speakerLabel = labels[i % labels.size()];
            segment.text = std::to_string(starts[i]);
            d.segments.push_back(segment);
            d.diarization.speakerTimeline.push_back(
                {Uuid::generate(), segment.start, segment.end, segment.speakerLabel});
        }
        d.diarization.speakerCount = count;
        d.diarization.rttm = std::move(rttm);
        return d;
    };
    // Time order across chunks; equal starts keep the earlier chunk first.
    const auto first = document({5, 0}, {"A"}, 2, std::nullopt);
    const auto second = document({605, 600, 5}, {"B"}, 3, std::nullopt);
    const TranscriptDocument merged = AppModel::mergeChunkTranscripts({first, second}, id, "pt");
    std::vector<double> starts;
    for (const auto& s : merged.segments) {
        starts.push_back(s.start);
    }
    EXPECT_EQ(starts, (std::vector<double>{0, 5, 5, 600, 605}));
    EXPECT_EQ(merged.segments[1].speakerLabel, "A");
    EXPECT_EQ(merged.segments[2].speakerLabel, "B");
    EXPECT_EQ(merged.sessionID, id);
    EXPECT_EQ(merged.languageHint, std::optional<std::string>("pt"));
    EXPECT_EQ(merged.diarization.speakerTimeline.size(), 5u);
    EXPECT_EQ(merged.diarization.rttm, std::nullopt);

    struct CountCase {
        std::vector<TranscriptDocument> documents;
        std::int64_t count;
    };
    const CountCase counts[] = {
        {{document({0}, {"A"}, 2, std::nullopt), document({600}, {"B"}, 3, std::nullopt)}, 3},
        {{document({0, 1}, {"A", "B"}, 1, std::nullopt), document({600}, {"C"}, 1, std::nullopt)}, 3},
        {{}, 0},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(AppModel::mergeChunkTranscripts(c.documents, id, "en").diarization.speakerCount, c.count);
    }

    const auto rttm = AppModel::mergeChunkTranscripts(
        {document({0}, {"A"}, 1, std::nullopt, "es"), document({1}, {"A"}, 1, std::string(" \n\t ")),
         document({2}, {"A"}, 1, std::string("SPEAKER x 1 0.00 1.00 <NA> <NA> A <NA> <NA>\n"))},
        id, "en");
    EXPECT_EQ(rttm.diarization.rttm,
              std::optional<std::string>("SPEAKER x 1 0.00 1.00 <NA> <NA> A <NA> <NA>\n"));
    EXPECT_EQ(rttm.languageHint, std::optional<std::string>("es"));
    const auto two = AppModel::mergeChunkTranscripts(
        {document({0}, {"A"}, 1, std::string("one")), document({1}, {"A"}, 1, std::string("two"))}, id, "en");
    EXPECT_EQ(two.diarization.rttm, std::optional<std::string>("one\ntwo"));
}

// A tone of the given length in an AAC file, as the capture writes it.
void writeTone(const fs::path& path, double seconds) {
    fs::create_directories(path.parent_path());
    AudioSampleBufferFileWriter writer(path, "Tone", false);
    AudioSampleBuffer buffer;
    buffer.sampleRateHz = 48000;
    buffer.channels = 1;
    buffer.sampleFormat = AudioSampleBuffer::SampleFormat::f32;
    const auto samples = test::sineTone(440, 0.3, 48000, 1, seconds);
    buffer.bytes.resize(samples.size() * sizeof(float));
    std::memcpy(buffer.bytes.data(), samples.data(), buffer.bytes.size());
    writer.append(buffer);
    ASSERT_TRUE(writer.finish());
}

TEST(AppModelRecordingTest, SessionsLeftHalfWayByAClosedAppFailWithTheirAudioKept) {
    RecordingModel road;
    std::vector<RecordingSession> library;
    {
        auto store = FileStore::open(road.fixture.defaultRoot);
        ASSERT_TRUE(store);
        for (const ProcessingState left :
             {ProcessingState::transcribing, ProcessingState::memoGenerating, ProcessingState::complete}) {
            RecordingSession session = test::fullSession("Left", "2026-01-01T10:00:00Z");
            session.id = Uuid::generate();
            session.state = left;
            library.push_back(session);
        }
        ASSERT_TRUE((*store)->saveSessions(library));
    }
    auto model = road.create({"pt-BR"});
    ASSERT_TRUE(model);
    const ProcessingState expected[] = {ProcessingState::transcriptionFailed, ProcessingState::memoFailed,
                                        ProcessingState::complete};
    for (std::size_t i = 0; i < library.size(); ++i) {
        const RecordingSession* session = find(*model, library[i].id);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->state, expected[i]);
        EXPECT_EQ(session->originalAudioPath, library[i].originalAudioPath) << "paths set at the stop stay";
        if (i < 2) {
            ASSERT_TRUE(session->errorMessage);
            EXPECT_NE(session->errorMessage->find("O áudio gravado até então foi mantido."),
                      std::string::npos)
                << *session->errorMessage;
            EXPECT_TRUE(model->canDeleteSession(*session));
        }
    }
}

// A recording cut off by a closed app keeps the audio that plays, is as long as that audio, and
// its status and error agree about it.
TEST(AppModelRecordingTest, ARecordingLeftByAClosedAppIsAsLongAsTheAudioItKept) {
    const std::string kept = "Recording interrupted. The audio recorded until then was kept.";
    const std::string keptError =
        "The app closed while this session was recording. The audio recorded until then was kept.";
    const std::string lost = "Recording could not be saved.";
    const std::string lostError =
        "The app closed while this session was recording. No audio had been saved yet.";
    const struct {
        const char* name;
        std::optional<double> mixSeconds, systemSeconds, microphoneSeconds;
        bool tornMix; // a mix cut off while it was written: bytes that do not decode
        std::optional<double> duration;
        const char* audioFile; // the file the session lists, none when it lists none
    } cases[] = {
        {"a finished mix", 3, 3, 3, false, 3, "audio.m4a"},
        {"the sources alone, mixed again", std::nullopt, 2, 4, false, 4, "audio.m4a"},
        {"a torn mix over one source", std::nullopt, std::nullopt, 2, true, 2, "audio.m4a"},
        {"a torn mix alone", std::nullopt, std::nullopt, std::nullopt, true, std::nullopt, nullptr},
        {"nothing on disk", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingModel road;
        const Uuid id = Uuid::generate();
        {
            auto store = FileStore::open(road.fixture.defaultRoot);
            ASSERT_TRUE(store);
            RecordingSession session = test::fullSession("Left", "2026-01-01T10:00:00Z");
            session.id = id;
            session.state = ProcessingState::recording;
            session.duration = 0;
            session.originalAudioPath.reset();
            session.normalizedAudioPath.reset();
            ASSERT_TRUE((*store)->saveSessions({session}));
            if (c.mixSeconds) {
                writeTone(*(*store)->audioURL(id, "audio.m4a"), *c.mixSeconds);
            }
            if (c.tornMix) {
                writeBytes(*(*store)->audioURL(id, "audio.m4a"), 500);
            }
            if (c.systemSeconds) {
                writeTone(*(*store)->systemAudioURL(id), *c.systemSeconds);
            }
            if (c.microphoneSeconds) {
                writeTone(*(*store)->microphoneAudioURL(id), *c.microphoneSeconds);
            }
        }
        auto model = road.create();
        ASSERT_TRUE(model);
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto* session = find(*model, id);
                return session->originalAudioPath ||
                       session->statusMessage == std::optional<std::string>(lost);
            },
            std::chrono::seconds(60)));
        model->flushSessionSaves();
        const RecordingSession recovered = *find(*model, id);
        EXPECT_EQ(recovered.state, ProcessingState::recordingFailed);
        const bool audioKept = c.audioFile != nullptr;
        EXPECT_EQ(recovered.statusMessage, std::optional<std::string>(audioKept ? kept : lost));
        EXPECT_EQ(recovered.errorMessage, std::optional<std::string>(audioKept ? keptError : lostError));
        if (c.duration) {
            EXPECT_NEAR(recovered.duration, *c.duration, 0.1);
        } else {
            EXPECT_EQ(recovered.duration, 0);
        }
        if (audioKept) {
            ASSERT_TRUE(recovered.originalAudioPath);
            // Without ffmpeg the first source that plays stands for the recording.
            const std::string name = fs::path(*recovered.originalAudioPath).filename().string();
            EXPECT_TRUE(name == c.audioFile || name == "system-audio.m4a" || name == "microphone.m4a")
                << name;
            EXPECT_TRUE(AudioFileDecoder::durationSeconds(*recovered.originalAudioPath));
        } else {
            EXPECT_EQ(recovered.originalAudioPath, std::nullopt);
            EXPECT_FALSE(fs::exists(*model->fileStore()->audioURL(id, "audio.m4a"))) << "a torn mix goes";
        }
        const auto stored = model->fileStore()->loadSessions();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->front().duration, recovered.duration);
    }
    // The texts in the other languages.
    EXPECT_EQ(AppModel::statusRecordingInterrupted(AppLanguage::portugueseBrazil),
              QString::fromUtf8("Gravação interrompida. O áudio gravado até então foi mantido."));
    EXPECT_EQ(AppModel::statusRecordingInterrupted(AppLanguage::spanish),
              QString::fromUtf8("Grabación interrumpida. Se conservó el audio grabado hasta entonces."));
    EXPECT_EQ(AppModel::interruptedRecordingWithoutAudioMessage(AppLanguage::portugueseBrazil),
              QString::fromUtf8(
                  "O app foi fechado durante a gravação desta sessão. Nenhum áudio havia sido salvo ainda."));
    EXPECT_EQ(AppModel::interruptedRecordingWithoutAudioMessage(AppLanguage::spanish),
              QString::fromUtf8(
                  "La app se cerró mientras se grababa esta sesión. Aún no se había guardado audio."));
}

TEST(AppModelRecordingTest, SpeechModelDownloadProgressIsThrottledAndCleared) {
    RecordingModel road;
    auto model = road.create();
    ASSERT_TRUE(model);
    std::vector<std::pair<std::optional<double>, std::chrono::steady_clock::time_point>> changes;
    QObject::connect(model.get(), &AppModel::speechModelDownloadProgressChanged, [&] {
        changes.emplace_back(model->speechModelDownloadProgress(), std::chrono::steady_clock::now());
    });
    const auto observer = model->speechModelDownloadObserver();
    std::thread download([&] {
        observer.progress(0, std::nullopt); // no size known: nothing to show
        for (int i = 0; i <= 1000; ++i) {
            observer.progress(i, 1000);
            std::this_thread::sleep_for(std::chrono::microseconds(600));
        }
        observer.finished();
    });
    ASSERT_TRUE(waitUntil([&] { return !changes.empty() && !changes.back().first.has_value(); },
                          std::chrono::seconds(10)));
    download.join();
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes.front().first, std::optional<double>(0));
    EXPECT_EQ(changes[changes.size() - 2].first, std::optional<double>(1));
    for (std::size_t i = 1; i < changes.size(); ++i) {
        EXPECT_GE(changes[i].second - changes[i - 1].second, std::chrono::milliseconds(240));
    }
    EXPECT_EQ(AppModel::speechModelDownloadMessage(0.427, AppLanguage::english),
              QString::fromUtf8("Downloading the speech model… 42%"));
    EXPECT_EQ(AppModel::speechModelDownloadMessage(1, AppLanguage::portugueseBrazil),
              QString::fromUtf8("Baixando o modelo de fala… 100%"));
    EXPECT_EQ(AppModel::speechModelDownloadMessage(0, AppLanguage::spanish),
              QString::fromUtf8("Descargando el modelo de voz… 0%"));
}

} // namespace
} // namespace vz
