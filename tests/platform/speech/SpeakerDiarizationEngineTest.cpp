#include "platform/speech/SpeakerDiarizationEngine.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {

TEST(SpeakerDiarizationEngine, writesItsParameterFoldersOnFirstLoadAndReadsThemBack) {
    test::TempDir dir;
    const auto repository = dir / "org/diarizer";
    ASSERT_TRUE(SpeakerDiarizationEngine::load({.repositoryFolder = repository}).has_value());
    for (const char* folder : {"speaker_segmenter", "speaker_embedder", "speaker_clusterer"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(repository / folder / "config.json")) << folder;
    }
    test::writeFile(repository / "speaker_clusterer/config.json", R"({"distanceThreshold": 9.5})");
    auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = repository});
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ((*engine)->parameters().clusterer.distanceThreshold, 9.5);
    EXPECT_EQ((*engine)->parameters().clusterer.minSpeechShare,
              SpeakerDiarizationEngine::ClustererParameters{}.minSpeechShare);
}

TEST(SpeakerDiarizationEngine, refusesDamagedParameterFilesAndLeavesThemAlone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"speaker_segmenter", "{not json"},
        {"speaker_embedder", R"({"pieceSeconds": "long"})"},
        {"speaker_embedder", R"({"cepstralScales": [1, 2]})"},
        {"speaker_clusterer", "[]"},
    };
    for (const auto& [folder, text] : cases) {
        test::TempDir dir;
        test::writeFile(dir / folder / "config.json", text);
        auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
        ASSERT_FALSE(engine.has_value()) << folder << ": " << text;
        EXPECT_EQ(engine.error().kind(), SpeechEngineError::Case::modelLoadFailed);
        EXPECT_EQ(test::readFile(dir / folder / "config.json"), text);
    }
}

TEST(SpeakerDiarizationEngine, findsNobodyInSilenceOrSteadyHum) {
    auto engine = SpeakerDiarizationEngine::make({}, {});
    std::vector<float> hum(16000 * 5);
    for (std::size_t i = 0; i < hum.size(); ++i) {
        hum[i] = 0.01f * static_cast<float>(std::sin(2 * 3.14159265 * 50 * double(i) / 16000));
    }
    for (const auto& samples : {std::vector<float>{}, std::vector<float>(16000 * 5, 0.0f), hum}) {
        auto output = engine->diarize(samples);
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(output->speakerCount, 0);
        EXPECT_TRUE(output->segments.empty());
    }
}

TEST(SpeakerDiarizationEngine, stopsWhenAsked) {
    auto engine = SpeakerDiarizationEngine::make({}, {});
    std::vector<float> noise(16000 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = (i / 4000) % 2 ? 0.3f * static_cast<float>(std::sin(double(i) * 0.07)) : 0.0f;
    }
    std::stop_source source;
    source.request_stop();
    auto output = engine->diarize(noise, source.get_token());
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().kind(), SpeechEngineError::Case::cancelled);
}

} // namespace
} // namespace vz
