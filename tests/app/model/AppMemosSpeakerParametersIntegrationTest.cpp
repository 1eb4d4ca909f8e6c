// Processing a recording on the real speech engines, with values in the speaker-labelling
// parameter files that the engine cannot live with: each fails the session's transcription with a
// sentence naming the file and the key, the audio stays, and once the file is mended the same
// session goes through.
#include "app/model/AppMemos.h"

#include "MemosAlone.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"
#include "platform/speech/SpeechModelStore.h"
#include "support/LibrarySamples.h"
#include "support/SyntheticMeeting.h"
#include "support/SpeechHome.h"
#include "support/TempDir.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::waitUntil;

// Always answers with a fixed memo, so in this test only the transcription can fail.
class MemoAnswer final : public MemoGenerating {
public:
    std::expected<MemoArtifact, MemoGenerationError>
    generateMemo(const TranscriptDocument&, const std::string&, std::stop_token) override {
        return test::memo("Planning");
    }
};

// Each bad value must fail the same session, and the session must succeed once every bad file is
// removed.
TEST(AppMemosSpeakerParametersIntegrationTest, ABadParameterFailsTheTranscriptionNamingItsFileAndKey) {
    test::testApplication();
    test::TempDir home;
    // The speech home must be set before the model store is asked for the folder below.
    ASSERT_TRUE(test::useSpeechHome(home));
    const std::string& modelName = test::kSpeechModelName;
    // The folder whose component subfolders each hold a config.json that the cases overwrite.
    const fs::path parameters = SpeechModelStore::standard().diarizerRepositoryFolder();

    // A synthetic meeting in two voices; empty samples would make the test meaningless.
    const auto meeting = test::makeSyntheticMeeting({"en-us", "en+f3"}, 12, 21);
    ASSERT_FALSE(meeting.samples.empty());
    const auto speech =
        std::make_shared<LocalSpeechProcessor>(modelName, std::make_shared<ReusingSpeechEngineProvider>());
    test::MemosAlone area(std::make_shared<MemoAnswer>(), speech);
    AppLibrary& library = *area.library.library;
    RecordingSession session = test::fullSession("Meeting", "2026-03-04T05:06:07Z");
    // Transcript, memo and normalized audio are cleared, so processing must start from the
    // original WAV each time.
    session.transcriptPath.reset();
    session.memoPath.reset();
    const fs::path audio = home / "meeting.wav";
    ASSERT_TRUE(test::writeWav(audio.string(), meeting.samples));
    session.originalAudioPath = audio.string();
    session.normalizedAudioPath.reset();
    library.updateSession(session);
    library.select(session.id);
    ASSERT_TRUE(area.library.selectionSettled());
    // Processing replaces the session in the library, so this re-reads it on every call. It
    // dereferences the find result and so assumes the session is still listed.
    const auto current = [&] {
        return *std::find_if(library.sessions().begin(), library.sessions().end(),
                             [&](const RecordingSession& s) { return s.id == session.id; });
    };

    struct Case {
        const char* folder;
        const char* key;
        const char* value;
    };
    // Each value is one the engine cannot work with: far too large, far too small, or negative.
    const Case cases[] = {
        {"speaker_embedder", "pitchWeight", "1e308"},
        {"speaker_embedder", "pieceSeconds", "1e-9"},
        {"speaker_segmenter", "windowSeconds", "1e300"},
        {"speaker_clusterer", "minSpeakerSpeechSeconds", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        const fs::path file = parameters / c.folder / "config.json";
        // Writes a one-key JSON object such as {"pitchWeight": 1e308}, so only that key is off its
        // default.
        test::writeFile(file, std::string(R"({")") + c.key + R"(": )" + c.value + "}");
        area.memos->processSelectedSession();
        // The real engines run here, hence the two-minute wait.
        ASSERT_TRUE(waitUntil([&] { return !area.isBusy(); }, std::chrono::minutes(2)));
        const RecordingSession failed = current();
        EXPECT_EQ(failed.state, ProcessingState::transcriptionFailed);
        ASSERT_TRUE(failed.errorMessage);
        // The message must name the full file path and the key in double quotes.
        EXPECT_NE(failed.errorMessage->find(file.string()), std::string::npos) << *failed.errorMessage;
        EXPECT_NE(failed.errorMessage->find(std::string("\"") + c.key + "\""), std::string::npos)
            << *failed.errorMessage;
        // The latest banner shows exactly the session's stored error.
        EXPECT_EQ(area.banners().back().toStdString(), *failed.errorMessage);
        // The failure must leave the original audio path on the session and the file on disk.
        EXPECT_EQ(failed.originalAudioPath, std::optional<std::string>(audio.string()));
        EXPECT_TRUE(fs::is_regular_file(audio));
        // Mended: the file goes, and the next load writes the defaults again.
        fs::remove(file);
    }
    // With every bad file removed, the same session now processes through to the end.
    area.memos->processSelectedSession();
    ASSERT_TRUE(waitUntil([&] { return !area.isBusy(); }, std::chrono::minutes(2)));
    EXPECT_EQ(current().state, ProcessingState::complete) << current().errorMessage.value_or("");
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
