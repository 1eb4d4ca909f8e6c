#include "platform/speech/SpeakerDiarizationEngine.h"

#include "support/SyntheticMeeting.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace vz {
namespace {

using test::ReferenceTurn;

std::vector<ReferenceTurn> hypothesisTurns(const DiarizationOutput& output) {
    std::vector<ReferenceTurn> turns;
    for (const auto& segment : output.segments) {
        turns.push_back(
            {segment.start, segment.end, segment.speakers.empty() ? -1 : segment.speakers.front()});
    }
    return turns;
}

std::shared_ptr<const SpeakerDiarizationEngine> loadEngine(const test::TempDir& dir) {
    auto engine = SpeakerDiarizationEngine::load({.repositoryFolder = dir.path()});
    EXPECT_TRUE(engine.has_value());
    return engine ? *engine : nullptr;
}

struct MeetingCase {
    const char* name;
    std::vector<std::string> voices;
    double seconds;
    unsigned seed;
};

// Keeps test listings readable.
void PrintTo(const MeetingCase& c, std::ostream* out) {
    *out << c.name;
}

class DiarizerQuality : public ::testing::TestWithParam<MeetingCase> {};

TEST_P(DiarizerQuality, findsEveryVoiceWithLowErrorRate) {
    const auto& c = GetParam();
    const auto meeting = test::makeSyntheticMeeting(c.voices, c.seconds, c.seed);
    ASSERT_FALSE(meeting.samples.empty()) << "espeak-ng produced no audio";
    test::TempDir dir;
    auto engine = loadEngine(dir);
    ASSERT_TRUE(engine);
    auto output = engine->diarize(meeting.samples);
    ASSERT_TRUE(output.has_value());
    const double der = test::diarizationErrorRate(meeting.turns, hypothesisTurns(*output), 0.25);
    std::printf("%s: %zu turns, %d speakers found, DER %.4f\n", c.name, meeting.turns.size(),
                output->speakerCount, der);
    EXPECT_EQ(output->speakerCount, static_cast<int>(c.voices.size()));
    if (c.voices.size() > 1) {
        EXPECT_LT(der, 0.10);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SyntheticMeetings, DiarizerQuality,
    ::testing::Values(MeetingCase{"oneVoice", {"en-us"}, 60, 3},
                      MeetingCase{"oneFemaleVoice", {"en+f3"}, 60, 4},
                      MeetingCase{"twoVoices", {"en-us", "en+f3"}, 90, 5},
                      // Same pitch range: only the spectral envelope tells these two apart.
                      MeetingCase{"twoVoicesOfSimilarPitch", {"en-us", "en-gb-x-rp+m7"}, 120, 15},
                      MeetingCase{"threeVoices", {"en-us", "en+f3", "en-gb-x-rp+m7"}, 120, 6}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace vz
