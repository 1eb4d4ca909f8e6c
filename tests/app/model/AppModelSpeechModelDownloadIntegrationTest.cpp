// The first chunk of a recording fetches the speech model through the model's own speech
// processor: the download's progress is shown, then cleared, and a download that does not give
// the published file is that chunk's failure line.
#include "app/model/AppModel.h"

#include "QtPrinters.h"
#include "RecordingModel.h"
#include "platform/speech/SpeechModelStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SyntheticMeeting.h"
#include "support/TinyWhisperModel.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::RecordingModel;
using test::waitUntil;

TEST(AppModelSpeechModelDownloadIntegrationTest, ProgressReachesOneThenClearsAndAFailedFetchFailsTheChunk) {
    RecordingModel road;
    road.speech = nullptr; // the model's own processor, which fetches a missing model
    const fs::path home = road.fixture.dir / "home";
    fs::create_directories(home);
    test::ScopedEnvironmentVariable homeVariable{"HOME", home.string()};
    test::ScopedEnvironmentVariable configVariable{"XDG_CONFIG_HOME", (home / ".config").string()};
    // A model file that is whole but not the published one: every byte arrives, the pinned
    // checksum then refuses it.
    ASSERT_TRUE(test::writeTinyWhisperModel(road.fixture.dir / "tiny.bin"));
    test::LoopbackHttpServer hub;
    const auto model = *SpeechModelStore::whisperModel(AppSpeechModel::kWhisperModelName);
    hub.setRoute("/" + std::string(SpeechModelStore::kRecogniserRepository) + "/resolve/main/" +
                     model.fileName,
                 {.body = test::readFile(road.fixture.dir / "tiny.bin")});
    test::ScopedEnvironmentVariable hubVariable{SpeechModelStore::kHubUrlVariable, hub.baseUrl()};

    auto app = road.create();
    ASSERT_TRUE(app);
    std::vector<std::optional<double>> shown;
    QObject::connect(&app->speechModel(), &AppSpeechModel::speechModelDownloadProgressChanged,
                     [&] { shown.push_back(app->speechModel().speechModelDownloadProgress()); });
    ASSERT_TRUE(RecordingModel::start(*app));
    const Uuid id = *app->recording().recordingSessionID();
    RecordedAudioChunk chunk = test::chunk(0, *road.fixture.store->chunkDirectory(id));
    fs::create_directories(chunk.normalizedAudioURL->parent_path());
    ASSERT_TRUE(test::writeWav(chunk.normalizedAudioURL->string(), std::vector<float>(16000, 0.0f)));
    road.recorder->chunk(chunk);

    ASSERT_TRUE(
        waitUntil([&] { return !app->recording().chunks().failures().empty(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(waitUntil([&] { return !shown.empty() && !shown.back().has_value(); }));
    EXPECT_FALSE(hub.requests().empty());
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::optional<double>(1.0)), shown.end());
    for (const auto& value : shown) {
        EXPECT_TRUE(!value || (*value >= 0 && *value <= 1));
    }
    EXPECT_EQ(app->speechModel().speechModelDownloadProgress(), std::nullopt);
    ASSERT_EQ(app->recording().chunks().failures().size(), 1u);
    EXPECT_TRUE(app->recording().chunks().failures().front().starts_with("chunk 0: "))
        << app->recording().chunks().failures().front();
    EXPECT_TRUE(app->recording().chunks().chunkTranscripts().empty());
    // Nothing that failed the check is left under the model's name.
    EXPECT_FALSE(
        fs::exists(*SpeechModelStore::standard().whisperModelPath(AppSpeechModel::kWhisperModelName)));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
