// The sessions a closed app left half-way, recovered at the start of the areas:
// each fails with what it was doing, and a recording keeps the audio that plays.
#include "app/model/AppRecordingRecovery.h"

#include "app/model/AppRecording.h"
#include "platform/av/AudioFileDecoder.h"
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "support/AudioFixtures.h"
#include "support/LibrarySamples.h"

#include "QtPrinters.h"
#include "AssembledAreas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::waitUntil;

// Fills the file with `size` copies of 'x', creating any missing parent folders first. These bytes
// are not audio, so a mix written this way cannot decode and reads as torn.
void writeBytes(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Finds a session by id in the library's current list and returns its address, or null when no
// session has that id.
const RecordingSession* find(const test::AssembledAreas& area, const Uuid& id) {
    for (const auto& session : area.library->sessions()) {
        if (session.id == id) {
            return &session;
        }
    }
    return nullptr;
}

// A tone of the given length in an AAC file, as the capture writes it.
void writeTone(const fs::path& path, double seconds) {
    // The session's audio folder may not exist yet when a case writes its first file, so it is
    // created before the writer opens the path.
    fs::create_directories(path.parent_path());
    AudioSampleBufferFileWriter writer(path, "Tone", false);
    AudioSampleBuffer buffer;
    // The buffer is declared as mono 32-bit float at 48 kHz, the same rate and channel count
    // passed to sineTone, so the generated floats can be copied in as raw bytes.
    buffer.sampleRateHz = 48000;
    buffer.channels = 1;
    buffer.sampleFormat = AudioSampleBuffer::SampleFormat::f32;
    const auto samples = test::sineTone(440, 0.3, 48000, 1, seconds);
    // Sized in bytes, not samples: for example, 144000 floats become 576000 bytes.
    buffer.bytes.resize(samples.size() * sizeof(float));
    std::memcpy(buffer.bytes.data(), samples.data(), buffer.bytes.size());
    writer.append(buffer);
    // An ASSERT inside a void helper only returns from the helper. A failed finish is still
    // recorded, but the calling test goes on.
    ASSERT_TRUE(writer.finish());
}

// Three sessions are saved in states a closed app can leave behind, and the areas are started on
// that library. Each half-way state must turn into its failed state, and a complete session must
// stay as it is.
TEST(AppRecordingRecoveryTest, SessionsLeftHalfWayByAClosedAppFailWithTheirAudioKept) {
    test::testApplication();
    test::AssembledAreas area;
    std::vector<RecordingSession> library;
    {
        // The store exists only inside this block. The areas open the same root themselves when
        // they are created.
        auto store = FileStore::open(area.root);
        ASSERT_TRUE(store);
        for (const ProcessingState left :
             {ProcessingState::transcribing, ProcessingState::memoGenerating, ProcessingState::complete}) {
            RecordingSession session = test::fullSession("Left", "2026-01-01T10:00:00Z");
            // All three sessions come from the same full sample, so a fresh id is what tells them
            // apart in the saved list.
            session.id = Uuid::generate();
            session.state = left;
            library.push_back(session);
        }
        ASSERT_TRUE((*store)->saveSessions(library));
    }
    // The areas run in Portuguese, which is why the error text searched for below is in
    // Portuguese.
    ASSERT_TRUE(area.create({"pt-BR"}));
    // Paired by position with the states saved above: transcribing becomes transcriptionFailed,
    // memoGenerating becomes memoFailed, and complete is left unchanged.
    const ProcessingState expected[] = {ProcessingState::transcriptionFailed, ProcessingState::memoFailed,
                                        ProcessingState::complete};
    for (std::size_t i = 0; i < library.size(); ++i) {
        const RecordingSession* session = find(area, library[i].id);
        ASSERT_TRUE(session);
        EXPECT_EQ(session->state, expected[i]);
        EXPECT_EQ(session->originalAudioPath, library[i].originalAudioPath) << "paths set at the stop stay";
        // Only the first two sessions were left half-way. The complete one is not checked for an
        // error text or for deletion.
        if (i < 2) {
            ASSERT_TRUE(session->errorMessage);
            EXPECT_NE(session->errorMessage->find("O áudio gravado até então foi mantido."),
                      std::string::npos)
                << *session->errorMessage;
            EXPECT_TRUE(area.library->canDeleteSession(*session));
        }
    }
}

// A recording cut off by a closed app keeps the audio that plays, is as long as that audio, and
// its status and error agree about it.
TEST(AppRecordingRecoveryTest, ARecordingLeftByAClosedAppIsAsLongAsTheAudioItKept) {
    test::testApplication();
    // Status and error come in pairs: kept with keptError when some audio plays, lost with
    // lostError when none does. The areas below are created with no language, and the English
    // texts are expected.
    const std::string kept = "Recording interrupted. The audio recorded until then was kept.";
    const std::string keptError =
        "The app closed while this session was recording. The audio recorded until then was kept.";
    const std::string lost = "Recording could not be saved.";
    const std::string lostError =
        "The app closed while this session was recording. No audio had been saved yet.";
    // Each case lists the files on disk before the start and what recovery must conclude from
    // them. With no mix, a 2 s system file and a 4 s microphone file, the sources are mixed again
    // into a 4 s audio.m4a. A torn mix over a 2 s microphone file gives 2 s. A torn mix alone
    // leaves no audio and no duration.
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
        // Each case gets its own areas and a new id, so no file or session carries over between
        // cases.
        test::AssembledAreas area;
        const Uuid id = Uuid::generate();
        {
            auto store = FileStore::open(area.root);
            ASSERT_TRUE(store);
            RecordingSession session = test::fullSession("Left", "2026-01-01T10:00:00Z");
            session.id = id;
            // The session is saved as still recording, with zero duration and no audio paths, as a
            // closed app leaves it. Recovery therefore has only the files on disk to go by.
            session.state = ProcessingState::recording;
            session.duration = 0;
            session.originalAudioPath.reset();
            session.normalizedAudioPath.reset();
            ASSERT_TRUE((*store)->saveSessions({session}));
            if (c.mixSeconds) {
                writeTone(*(*store)->audioURL(id, "audio.m4a"), *c.mixSeconds);
            }
            // No case sets both mixSeconds and tornMix, so these bytes never overwrite a mix that
            // decodes.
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
        ASSERT_TRUE(area.create());
        // Recovery can finish after create returns. The wait ends at either result a case can
        // reach: an audio path, or the status saying nothing could be saved.
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto* session = find(area, id);
                return session->originalAudioPath ||
                       session->statusMessage == std::optional<std::string>(lost);
            },
            std::chrono::seconds(60)));
        // Pending saves are written out first, so that the list loaded from disk at the end holds
        // the recovered session.
        area.flushSessionSaves();
        const RecordingSession recovered = *find(area, id);
        EXPECT_EQ(recovered.state, ProcessingState::recordingFailed);
        // A case with no audioFile is one where recovery must give up on the audio.
        const bool audioKept = c.audioFile != nullptr;
        EXPECT_EQ(recovered.statusMessage, std::optional<std::string>(audioKept ? kept : lost));
        EXPECT_EQ(recovered.errorMessage, std::optional<std::string>(audioKept ? keptError : lostError));
        // The 0.1-second tolerance lets the decoded length differ slightly from the seconds that
        // were written.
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
            // A duration must come back, so the file the session names has to decode.
            EXPECT_TRUE(AudioFileDecoder::durationSeconds(*recovered.originalAudioPath));
        } else {
            EXPECT_EQ(recovered.originalAudioPath, std::nullopt);
            EXPECT_FALSE(fs::exists(*area.store->audioURL(id, "audio.m4a"))) << "a torn mix goes";
        }
        const auto stored = area.store->loadSessions();
        ASSERT_TRUE(stored);
        // Only one session was saved, so front() is this one. An equal duration shows that
        // recovery saved its result to disk and did not only change it in memory.
        EXPECT_EQ(stored->front().duration, recovered.duration);
    }
    // The texts in the other languages.
    EXPECT_EQ(AppRecordingRecovery::statusRecordingInterrupted(AppLanguage::portugueseBrazil),
              QString::fromUtf8("Gravação interrompida. O áudio gravado até então foi mantido."));
    // The other languages are checked on the static text functions directly, with no areas
    // created.
    EXPECT_EQ(AppRecordingRecovery::statusRecordingInterrupted(AppLanguage::spanish),
              QString::fromUtf8("Grabación interrumpida. Se conservó el audio grabado hasta entonces."));
    EXPECT_EQ(AppRecordingRecovery::interruptedRecordingWithoutAudioMessage(AppLanguage::portugueseBrazil),
              QString::fromUtf8(
                  "O app foi fechado durante a gravação desta sessão. Nenhum áudio havia sido salvo ainda."));
    EXPECT_EQ(AppRecordingRecovery::interruptedRecordingWithoutAudioMessage(AppLanguage::spanish),
              QString::fromUtf8(
                  "La app se cerró mientras se grababa esta sesión. Aún no se había guardado audio."));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
