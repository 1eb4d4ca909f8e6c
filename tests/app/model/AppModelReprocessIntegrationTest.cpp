// Processing a saved session again, on the real speech processor with a generated model of the
// smallest shape and speech made with espeak-ng, then the memo from the fake `codex`.
#include "app/model/AppModel.h"

#include "MemoToolHome.h"
#include "QtPrinters.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"
#include "platform/speech/SpeechModelStore.h"
#include "support/SyntheticMeeting.h"
#include "support/TinyWhisperModel.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::MemoToolHome;
using test::waitUntil;

// What the installed memo tool answers; its suggestedTitle is the title and file name checked in
// the complete case.
constexpr const char* kAnswer =
    R"({"suggestedTitle":"Weekly sync","summary":"We met.","bulletPoints":[],"topics":[],"actionItems":[],)"
    R"("decisions":[],"questions":[],"tags":["sync"]})";

// Each case reprocesses a session left in transcriptionFailed with a memo from an earlier run: the
// tool's exit status 0 gives a new memo and a renamed audio file, exit status 1 keeps the earlier
// memo and paths while the new transcript is still saved.
TEST(AppModelReprocessIntegrationTest, TranscribesTheWholeFileThenWritesTheMemo) {
    struct Case {
        const char* name;
        const char* codexExit;
        ProcessingState state;
        const char* status;
    };
    // codexExit is written to the exec.exit control file below, which sets the memo tool's exit
    // status for that case.
    const Case cases[] = {
        {"memo written", "0", ProcessingState::complete, "Memo complete"},
        {"memo fails, the earlier memo stays", "1", ProcessingState::memoFailed,
         "Transcript saved. Memo generation failed."},
    };
    const auto meeting = test::makeSyntheticMeeting({"en-us", "en+f3"}, 12, 21);
    // Empty samples mean the speech could not be generated, and the test cannot go on.
    ASSERT_FALSE(meeting.samples.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so no model, memo or session carries over from the one
        // before.
        MemoToolHome tools;
        // The speech models are looked for below the home folder; nothing is fetched.
        test::ScopedEnvironmentVariable homeVariable{"HOME", tools.home.string()};
        test::ScopedEnvironmentVariable configVariable{"XDG_CONFIG_HOME", (tools.home / ".config").string()};
        // The hub points at a local address, so the speech model can only be the small one written
        // below.
        test::ScopedEnvironmentVariable hubVariable{SpeechModelStore::kHubUrlVariable, "http://127.0.0.1:9"};
        // Resolved after HOME and XDG_CONFIG_HOME are set, so the path lies under this case's
        // home.
        const auto modelPath =
            *SpeechModelStore::standard().whisperModelPath(AppSpeechModel::kWhisperModelName);
        fs::create_directories(modelPath.parent_path());
        ASSERT_TRUE(test::writeTinyWhisperModel(modelPath));
        tools.installCodex(kAnswer);
        test::writeFile(tools.codexControl() / "exec.exit", c.codexExit);
        test::writeFile(tools.codexControl() / "exec.quiet", "");

        auto model = tools.model({"en-US"}, std::make_shared<LocalSpeechProcessor>(
                                                AppSpeechModel::kWhisperModelName,
                                                std::make_shared<ReusingSpeechEngineProvider>()));
        ASSERT_TRUE(model);
        // Left without a transcript by a failed chunk; a memo of an earlier run is on disk.
        RecordingSession session = test::fullSession("Untitled", "2026-03-04T05:06:07Z");
        const fs::path folder = *tools.store->createSessionDirectory(session.id);
        // With no original audio and no transcript, reprocessing has only the normalized file and
        // must transcribe it whole.
        session.originalAudioPath.reset();
        session.normalizedAudioPath = (folder / "audio-16khz-mono.wav").string();
        ASSERT_TRUE(test::writeWav(*session.normalizedAudioPath, meeting.samples));
        session.transcriptPath.reset();
        // The memo of the earlier run, which must still be there when the new memo fails.
        session.memoPath = tools.store->saveMemo(test::memo("Earlier memo"), session.id)->string();
        session.state = ProcessingState::transcriptionFailed;
        session.errorMessage = "Chunk 2 failed.";
        model->library().updateSession(session);
        model->library().select(session.id);

        model->memos().processSelectedSession();
        // Straight after the call, the model is busy, the status shows transcription and the old
        // error is gone.
        EXPECT_TRUE(model->isBusy());
        EXPECT_EQ(model->library().selectedSession()->state, ProcessingState::transcribing);
        EXPECT_EQ(model->library().selectedSession()->statusMessage,
                  std::optional<std::string>("Transcribing and identifying speakers on this device."));
        EXPECT_EQ(model->library().selectedSession()->errorMessage, std::nullopt);
        // The long wait leaves room for the real speech processor on the generated model.
        ASSERT_TRUE(waitUntil([&] { return !model->isBusy(); }, std::chrono::seconds(180)));
        model->flushSessionSaves();

        const RecordingSession done = *model->library().selectedSession();
        EXPECT_EQ(done.state, c.state) << done.errorMessage.value_or("");
        EXPECT_EQ(done.statusMessage, std::optional<std::string>(c.status));
        ASSERT_TRUE(done.transcriptPath);
        const auto saved = tools.store->loadTranscript(session.id);
        ASSERT_TRUE(saved && *saved);
        EXPECT_FALSE((*saved)->segments.empty());
        // The hint "en" comes from the "en-US" language passed to tools.model.
        EXPECT_EQ((*saved)->languageHint, std::optional<std::string>("en"));
        EXPECT_EQ(model->library().currentTranscript(), **saved);
        const auto memo = tools.store->loadMemo(session.id);
        ASSERT_TRUE(memo && *memo);
        ASSERT_TRUE(done.memoPath);
        EXPECT_TRUE(fs::exists(*done.memoPath));
        if (c.state == ProcessingState::complete) {
            EXPECT_EQ((*memo)->suggestedTitle, "Weekly sync");
            EXPECT_EQ(done.title, "Weekly sync");
            // On success the normalized audio file is renamed after the memo's title; on failure
            // the paths stay as they were.
            EXPECT_TRUE(done.normalizedAudioPath->ends_with("-weekly-sync-16khz-mono.wav"));
        } else {
            EXPECT_EQ((*memo)->suggestedTitle, "Earlier memo");
            EXPECT_EQ(done.memoPath, session.memoPath);
            EXPECT_EQ(done.normalizedAudioPath, session.normalizedAudioPath);
        }
        EXPECT_TRUE(fs::exists(*done.normalizedAudioPath));
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
