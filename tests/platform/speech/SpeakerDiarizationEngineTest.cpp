/*
 * Tests how the diarization engine loads, checks and uses its parameters, and how it treats
 * edge-case audio. When a folder holds no file, load writes a config.json into each of the three
 * parameter folders. It reads existing files back, with today's defaults for missing keys, and
 * refuses malformed or out-of-range values with modelLoadFailed while leaving the file as it was.
 * make takes parameters directly, so diarize must turn absurd values into a diarizationFailed
 * error. The remaining tests feed synthetic 16 kHz signals to diarize for silence, steady noise, a
 * voiced burst and cancellation through a stop token.
 */
#include "platform/speech/SpeakerDiarizationEngine.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include <map>
#include <random>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(SpeakerDiarizationEngine, writesItsParameterFoldersOnFirstLoadAndReadsThemBack) {
    test::TempDir dir;
    // The repository lies two levels below a fresh temporary folder, so the first load must also
    // create the folders on the way before the three config.json files can exist.
    const auto repository = dir / "org/diarizer";
    ASSERT_TRUE(SpeakerDiarizationEngine::load({.repositoryFolder = repository}).has_value());
    for (const char* folder : {"speaker_segmenter", "speaker_embedder", "speaker_clusterer"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(repository / folder / "config.json")) << folder;
    }
    // The file now holds a single key. The reload takes 9.5 from it and gives every key the file
    // leaves out the ClustererParameters{} default, as the next check shows.
    test::writeFile(repository / "speaker_clusterer/config.json", R"({"splitOverHalfDistance": 9.5})");
    auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = repository});
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ((*engine)->parameters().clusterer.splitOverHalfDistance, 9.5);
    EXPECT_EQ((*engine)->parameters().clusterer.foldBelowSpeechShare,
              SpeakerDiarizationEngine::ClustererParameters{}.foldBelowSpeechShare);
}

// Folders written by an earlier version hold other keys: they still load, the keys they lack
// take today's defaults, and the files are left as they were.
TEST(SpeakerDiarizationEngine, loadsFoldersOfAnEarlierVersionWithoutRewritingThem) {
    test::TempDir dir;
    // Of these settings, only windowSeconds and coefficients are checked as read. aboveFloorDb is
    // not the name speechAboveFloorDb, so that setting stays at its default.
    const std::map<std::string, std::string> files = {
        {"speaker_segmenter", R"({"aboveFloorDb": 18.0, "windowSeconds": 6.0})"},
        {"speaker_embedder", R"({"coefficients": 13, "pitchWeight": 10.0, "pieceSeconds": 2.5})"},
        {"speaker_clusterer", R"({"distanceThreshold": 2.35, "minSpeechShare": 0.08})"},
    };
    // And the clusterer's folder as the version before this one wrote it: its numbers had other
    // meanings and must not steer today's clustering.
    const std::string previousClusterer =
        R"({"splitFactor": 2.1, "minSplitDistance": 6.0, "fewPiecesDistance": 13.5, "minSpeechShare": 0.08,)"
        R"( "foldFactor": 2.8, "foldOverSplitFactor": 1.2})";
    for (const auto& [folder, text] : files) {
        test::writeFile(dir / folder / "config.json", text);
    }
    auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ((*engine)->parameters().segmenter.windowSeconds, 6.0);
    EXPECT_EQ((*engine)->parameters().segmenter.speechAboveFloorDb,
              SpeakerDiarizationEngine::SegmenterParameters{}.speechAboveFloorDb);
    // Its coefficients keep their count, with today's scales for them.
    const auto& embedder = (*engine)->parameters().embedder;
    const auto todaysScales = SpeakerDiarizationEngine::EmbedderParameters{}.cepstralScales;
    EXPECT_EQ(embedder.coefficients, 13);
    // The file gives 13 coefficients and no scales, and the scales come out as today's defaults
    // cut to their first 12, one fewer than the coefficients.
    EXPECT_EQ(embedder.cepstralScales, std::vector<double>(todaysScales.begin(), todaysScales.begin() + 12));
    EXPECT_EQ(embedder.spreadWeight, SpeakerDiarizationEngine::EmbedderParameters{}.spreadWeight);
    // None of the three files is rewritten by a load that read it.
    for (const auto& [folder, text] : files) {
        EXPECT_EQ(test::readFile(dir / folder / "config.json"), text) << folder;
    }
    // The older clusterer file shares minSpeechShare with the first one and also holds
    // minSplitDistance and fewPiecesDistance, names found among today's keys. The checks below
    // cover six other keys, and each must stay at its default.
    test::writeFile(dir / "speaker_clusterer/config.json", previousClusterer);
    engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
    ASSERT_TRUE(engine.has_value());
    const SpeakerDiarizationEngine::ClustererParameters today;
    EXPECT_EQ((*engine)->parameters().clusterer.splitOverHalfDistance, today.splitOverHalfDistance);
    EXPECT_EQ((*engine)->parameters().clusterer.foldBelowSpeechShare, today.foldBelowSpeechShare);
    EXPECT_EQ((*engine)->parameters().clusterer.foldOverHalfDistance, today.foldOverHalfDistance);
    EXPECT_EQ((*engine)->parameters().clusterer.splitMeansOverHalfDistance, today.splitMeansOverHalfDistance);
    EXPECT_EQ((*engine)->parameters().clusterer.minSpeakerSpeechSeconds, today.minSpeakerSpeechSeconds);
    EXPECT_EQ((*engine)->parameters().clusterer.keepPitchApartSemitones, today.keepPitchApartSemitones);
    EXPECT_EQ(test::readFile(dir / "speaker_clusterer/config.json"), previousClusterer);
}

TEST(SpeakerDiarizationEngine, refusesDamagedParameterFilesAndLeavesThemAlone) {
    // Each case breaks one file in one way: JSON that does not parse, a value of the wrong type, a
    // fraction where a count is needed, a number outside its range, a two-entry cepstralScales
    // list, or an array where an object belongs.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"speaker_segmenter", "{not json"},
        {"speaker_embedder", R"({"pieceSeconds": "long"})"},
        {"speaker_embedder", R"({"cepstralScales": [1, 2]})"},
        {"speaker_embedder", R"({"coefficients": 12.5})"},
        {"speaker_clusterer", R"({"splitOverHalfDistance": null})"},
        {"speaker_clusterer", R"({"minPieceSpeechSeconds": -1})"},
        {"speaker_clusterer", R"({"splitMeansOverHalfDistance": 0})"},
        {"speaker_clusterer", R"({"minSpeakerSpeechSeconds": "six"})"},
        {"speaker_clusterer", R"({"keepPitchApartSemitones": -3})"},
        {"speaker_clusterer", R"({"whiteningShrinkage": 1.5})"},
        {"speaker_clusterer", R"({"minNeighbourPairs": -1})"},
        {"speaker_clusterer", R"({"minSpeakerSpeechShare": -0.1})"},
        {"speaker_embedder", R"({"soundClasses": 2.5})"},
        {"speaker_embedder", R"({"soundClasses": 300})"},
        {"speaker_embedder", R"({"soundClassRemoval": 1.5})"},
        {"speaker_embedder", R"({"backgroundShare": 1})"},
        {"speaker_embedder", R"({"backgroundMarginDb": -3})"},
        {"speaker_embedder", R"({"spreadWeight": -1})"},
        {"speaker_embedder", R"({"noiseRemoval": -0.5})"},
        {"speaker_embedder", R"({"noiseRemoval": 2})"},
        {"speaker_segmenter", R"({"tailHangoverSeconds": -0.1})"},
        {"speaker_clusterer", R"({"halvesSplitMinT": -5})"},
        {"speaker_clusterer", R"({"halvesSplitMinSeparation": true})"},
        {"speaker_clusterer", R"({"halvesSplitWeakerShare": 0})"},
        {"speaker_clusterer", R"({"halvesSplitWeakerShare": 1.2})"},
        {"speaker_clusterer", R"({"largeClusterOverNext": -1})"},
        {"speaker_clusterer", R"({"noisyMeansCheckAboveFloorDb": -1})"},
        {"speaker_clusterer", R"({"largeClusterMinT": "high"})"},
        {"speaker_clusterer", R"({"fairlyLargeClusterOverNext": -0.5})"},
        {"speaker_clusterer", R"({"fairlyLargeClusterMinT": -4})"},
        {"speaker_segmenter", R"({"labelGapSeconds": -0.5})"},
        {"speaker_clusterer", "[]"},
    };
    // Each case gets a fresh folder, so each refusal comes from that one file alone.
    for (const auto& [folder, text] : cases) {
        test::TempDir dir;
        test::writeFile(dir / folder / "config.json", text);
        auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
        ASSERT_FALSE(engine.has_value()) << folder << ": " << text;
        // Every refusal is the same kind of error, whatever the key.
        EXPECT_EQ(engine.error().kind(), SpeechEngineError::Case::modelLoadFailed);
        EXPECT_EQ(test::readFile(dir / folder / "config.json"), text);
    }
}

// Every key has a range its arithmetic can live with: each value outside it stops the load with
// an error naming the file, the key and the range, and the file is left as it was.
TEST(SpeakerDiarizationEngine, refusesEveryKeyOutsideItsRangeNamingTheFileAndTheKey) {
    struct Key {
        const char* folder;
        const char* name;
        std::vector<std::string> bad; // besides the ones every key refuses
    };
    // These are extra values shared by several keys: zero, a value barely above zero, and a
    // fraction that only counts refuse.
    const std::string zero = "0", tiny = "1e-9", half = "2.5";
    // Keys with an empty list rely only on the seven values every key is given. The lists add
    // values just outside a key's own range, such as 41 coefficients, 65 sound classes, a share of
    // 1.5 or a floor of 1 dB.
    const std::vector<Key> keys = {
        {"speaker_segmenter", "windowSeconds", {zero, tiny, "1e300"}},
        {"speaker_segmenter", "speechAboveFloorDb", {}},
        {"speaker_segmenter", "absoluteFloorDb", {"1", "-1e6"}},
        {"speaker_segmenter", "minSpeechSeconds", {}},
        {"speaker_segmenter", "minSilenceSeconds", {}},
        {"speaker_segmenter", "hangoverSeconds", {}},
        {"speaker_segmenter", "tailHangoverSeconds", {}},
        {"speaker_segmenter", "labelGapSeconds", {}},
        {"speaker_segmenter", "changeWindowSeconds", {zero, tiny}},
        {"speaker_segmenter", "changePenalty", {}},
        {"speaker_embedder", "coefficients", {zero, tiny, half, "41"}},
        {"speaker_embedder", "pieceSeconds", {zero, tiny}},
        {"speaker_embedder", "featureAboveFloorDb", {}},
        {"speaker_embedder", "pitchWeight", {}},
        {"speaker_embedder", "soundClasses", {half, "65"}},
        {"speaker_embedder", "soundClassRemoval", {"1.5"}},
        {"speaker_embedder", "backgroundShare", {"1"}},
        {"speaker_embedder", "backgroundMarginDb", {}},
        {"speaker_embedder", "spreadWeight", {}},
        {"speaker_embedder", "noiseRemoval", {"2"}},
        {"speaker_clusterer", "splitOverHalfDistance", {zero}},
        {"speaker_clusterer", "minSplitDistance", {}},
        {"speaker_clusterer", "fewPiecesDistance", {}},
        {"speaker_clusterer", "minPieceSpeechSeconds", {}},
        {"speaker_clusterer", "foldBelowSpeechShare", {"1.5"}},
        {"speaker_clusterer", "foldOverHalfDistance", {}},
        {"speaker_clusterer", "splitMeansOverHalfDistance", {zero}},
        {"speaker_clusterer", "splitMeansSpread", {}},
        {"speaker_clusterer", "minSpeakerSpeechSeconds", {}},
        {"speaker_clusterer", "minSpeakerSpeechShare", {"1.5"}},
        {"speaker_clusterer", "keepPitchApartSemitones", {}},
        {"speaker_clusterer", "minNeighbourPairs", {}},
        {"speaker_clusterer", "whiteningShrinkage", {"1.5"}},
        {"speaker_clusterer", "halvesSplitMinT", {}},
        {"speaker_clusterer", "halvesSplitMinSeparation", {}},
        {"speaker_clusterer", "halvesSplitWeakerShare", {zero, "1.2"}},
        {"speaker_clusterer", "largeClusterOverNext", {}},
        {"speaker_clusterer", "largeClusterMinT", {}},
        {"speaker_clusterer", "fairlyLargeClusterOverNext", {}},
        {"speaker_clusterer", "fairlyLargeClusterMinT", {}},
        {"speaker_clusterer", "noisyMeansCheckAboveFloorDb", {}},
    };
    for (const auto& key : keys) {
        // Negative (the floor in dBFS lies below zero: above it), huge, the largest double, and of
        // the wrong type.
        std::vector<std::string> values = {std::string(key.name) == "absoluteFloorDb" ? "0.5" : "-1",
                                           "1e9",
                                           "1.7e308",
                                           R"("3")",
                                           "null",
                                           "true",
                                           "[1]"};
        // Each key is therefore tried with seven to eleven values, each value in its own folder:
        // coefficients gets the most, seven plus four.
        values.insert(values.end(), key.bad.begin(), key.bad.end());
        for (const auto& value : values) {
            SCOPED_TRACE(std::string(key.folder) + " " + key.name + " = " + value);
            test::TempDir dir;
            // For windowSeconds and -1, the text is {"windowSeconds": -1}.
            const std::string text = std::string(R"({")") + key.name + R"(": )" + value + "}";
            const auto file = dir / key.folder / "config.json";
            test::writeFile(file, text);
            auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
            ASSERT_FALSE(engine.has_value());
            EXPECT_EQ(engine.error().kind(), SpeechEngineError::Case::modelLoadFailed);
            const std::string message = engine.error().description();
            // The message must name the file by its full path and the key in quotes, followed by
            // "must be a", which opens the range description.
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + key.name + "\" must be a"), std::string::npos)
                << message;
            EXPECT_EQ(test::readFile(file), text);
        }
    }
    // Not a number at all: JSON has no NaN, so the file cannot be read.
    test::TempDir dir;
    test::writeFile(dir / "speaker_embedder/config.json", R"({"pitchWeight": NaN})");
    auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
    ASSERT_FALSE(engine.has_value());
    // Here the message only has to name the folder, not the key.
    EXPECT_NE(engine.error().description().find("speaker_embedder"), std::string::npos);
}

TEST(SpeakerDiarizationEngine, namesTheRangeOfARefusedValue) {
    test::TempDir dir;
    test::writeFile(dir / "speaker_embedder/config.json", R"({"pitchWeight": 1e308})");
    auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
    ASSERT_FALSE(engine.has_value());
    // The whole message is a fixed opening sentence, the file path, the key with its range of 0 to
    // 100, and the refused value printed as 1e+308 rather than as the file spells it.
    EXPECT_EQ(engine.error().description(),
              "The speech model could not be loaded. " + (dir / "speaker_embedder/config.json").string() +
                  R"(: "pitchWeight" must be a number from 0 to 100, not 1e+308)");
}

// Values the files refuse, handed to the engine directly as tests and benchmarks may: the counts
// they would make are capped, and the cap is an error of the run, not a crash.
TEST(SpeakerDiarizationEngine, capsWhatAParameterMakesOfTheAudio) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    std::vector<float> speechLike(16000 * 20);
    for (std::size_t i = 0; i < speechLike.size(); ++i) {
        // Bursts of a voiced sound with pauses, so there are regions to cut.
        const double t = double(i) / 16000;
        // Each 2 s cycle holds 1.4 s of a 140 Hz tone with a weaker 900 Hz tone over noise of
        // standard deviation 0.05, then 0.6 s of noise a hundred times weaker. That gives ten
        // bursts in the 20 s.
        const bool on = std::fmod(t, 2.0) < 1.4;
        speechLike[i] = on ? float(0.3 * std::sin(2 * M_PI * 140 * t) + 0.1 * std::sin(2 * M_PI * 900 * t)) +
                                 noise(random)
                           : noise(random) * 0.01f;
    }
    struct Case {
        const char* name;
        std::function<void(SpeakerDiarizationEngine::Parameters&)> set;
    };
    // Each setting lies far outside a file's range. Nanosecond pieces would cut one 1.4 s burst
    // into about 1.4e9 pieces, the window exceeds any recording, and 1e308 is beyond a float's
    // largest value of about 3.4e38.
    const std::vector<Case> cases = {
        {"pieces of a nanosecond", [](auto& p) { p.embedder.pieceSeconds = 1e-9; }},
        {"a window longer than any recording", [](auto& p) { p.segmenter.windowSeconds = 1e300; }},
        {"a pitch weight beyond floats", [](auto& p) { p.embedder.pitchWeight = 1e308; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeakerDiarizationEngine::Parameters parameters;
        c.set(parameters);
        // make takes the parameters as they are, so load's file checks do not stop these values.
        auto engine = SpeakerDiarizationEngine::make(parameters, {});
        const auto result = engine->diarize(speechLike);
        // A case may still run through. The test only requires that a failure be reported as
        // diarizationFailed, not a crash.
        if (!result) {
            EXPECT_EQ(result.error().kind(), SpeechEngineError::Case::diarizationFailed);
        }
    }
    // The nanosecond pieces must fail, with a message that mentions pieces.
    SpeakerDiarizationEngine::Parameters tiny;
    tiny.embedder.pieceSeconds = 1e-9;
    const auto refused = SpeakerDiarizationEngine::make(tiny, {})->diarize(speechLike);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().description().find("pieces"), std::string::npos)
        << refused.error().description();
}

TEST(SpeakerDiarizationEngine, findsNobodyInSilenceOrSteadyHum) {
    auto engine = SpeakerDiarizationEngine::make({}, {});
    // This is five seconds of 50 Hz hum with a peak of 0.01, which is −40 dB relative to full
    // scale.
    std::vector<float> hum(16000 * 5);
    for (std::size_t i = 0; i < hum.size(); ++i) {
        hum[i] = 0.01f * static_cast<float>(std::sin(2 * 3.14159265 * 50 * double(i) / 16000));
    }
    // Empty input, five seconds of zeros and the hum each succeed with no speaker and no segment,
    // so finding nobody is not an error.
    for (const auto& samples : {std::vector<float>{}, std::vector<float>(16000 * 5, 0.0f), hum}) {
        auto output = engine->diarize(samples);
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(output->speakerCount, 0);
        EXPECT_TRUE(output->segments.empty());
    }
}

// Steady noise at any level is not speech; a talker over it is, even a quiet one.
TEST(SpeakerDiarizationEngine, tellsSpeechFromSteadyNoise) {
    auto engine = SpeakerDiarizationEngine::make({}, {});
    std::mt19937 rng(5);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    // Gaussian noise with these standard deviations, about −60, −40 and −26 dB relative to full
    // scale, must on its own give no speaker.
    for (const double noiseLevel : {0.001, 0.01, 0.05}) {
        SCOPED_TRACE(testing::Message() << "noise rms " << noiseLevel);
        std::vector<float> samples(16000 * 20);
        for (auto& s : samples) {
            s = static_cast<float>(noiseLevel) * gauss(rng);
        }
        auto quiet = engine->diarize(samples);
        ASSERT_TRUE(quiet.has_value());
        EXPECT_EQ(quiet->speakerCount, 0);
        // A voiced burst (150 Hz with harmonics) 15 dB over the noise from 8 s to 11 s.
        for (std::size_t i = 8 * 16000; i < 11 * 16000; ++i) {
            double v = 0;
            for (int h = 1; h <= 10; ++h) {
                v += std::sin(2 * 3.14159265 * 150 * h * double(i) / 16000) / h;
            }
            // The burst's amplitude follows the noise level, so its ratio to the noise is the same
            // at all three levels. 10^(15/20) ≈ 5.62, so at noise 0.01 each unit of the harmonic
            // sum adds about 0.043.
            samples[i] += static_cast<float>(noiseLevel * std::pow(10.0, 15.0 / 20) * v / 1.3);
        }
        // The same samples, with their noise left in place, now carry the burst.
        auto burst = engine->diarize(samples);
        ASSERT_TRUE(burst.has_value());
        ASSERT_EQ(burst->speakerCount, 1);
        ASSERT_FALSE(burst->segments.empty());
        // Only the first start and the last end are checked, so the burst may come back as several
        // segments.
        EXPECT_NEAR(burst->segments.front().start, 8.0, 0.2);
        EXPECT_NEAR(burst->segments.back().end, 11.0, 0.3);
    }
}

TEST(SpeakerDiarizationEngine, stopsWhenAsked) {
    auto engine = SpeakerDiarizationEngine::make({}, {});
    std::vector<float> noise(16000 * 3);
    for (std::size_t i = 0; i < noise.size(); ++i) {
        // Blocks of 4000 samples, 0.25 s each, alternate between silence and a sine of about 178
        // Hz at amplitude 0.3.
        noise[i] = (i / 4000) % 2 ? 0.3f * static_cast<float>(std::sin(double(i) * 0.07)) : 0.0f;
    }
    std::stop_source source;
    // The stop is requested before diarize is called, so the run must report cancelled instead of
    // a result.
    source.request_stop();
    auto output = engine->diarize(noise, source.get_token());
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error().kind(), SpeechEngineError::Case::cancelled);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
