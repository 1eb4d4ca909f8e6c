/*
 * Checks how recognised words get speakers and become RTTM lines: attributeWords splits each
 * result's words into groups at pauses longer than a threshold and gives each group the
 * diarization turn it overlaps most, keeping one list of segments per result. rttmLines then joins
 * neighbouring segments of one speaker, across results too, into a single line.
 */
#include "platform/speech/SpeakerAttribution.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// The texts below start with a space: text() keeps it, while RTTM lines show the words without it.
WordTiming word(const char* text, float start, float end) {
    return {text, start, end, 0.9f};
}

// The segment runs from the first word's start to the last word's end, so at least one word is
// needed.
TranscriptionResult resultWith(std::vector<WordTiming> words) {
    TranscriptionSegment segment;
    segment.start = words.front().start;
    segment.end = words.back().end;
    segment.words = std::move(words);
    return {"en", {segment}};
}

TEST(SpeakerAttribution, rttmLineOfOneRun) {
    const std::vector<std::vector<SpeakerSegment>> attributed = {
        {{1.5f, 3.25f, {2}, {word(" Hello", 1.5f, 2.0f), word(" there", 2.1f, 3.25f)}}}};
    // The line gives onset 1.500 and duration 3.25 − 1.5 = 1.750, the words without their leading
    // spaces, and speaker 2 shown as C.
    EXPECT_EQ(SpeakerAttribution::rttmLines(attributed, "F"),
              std::vector<std::string>{"SPEAKER F 1 1.500 1.750 Hello there <NA> C <NA> <NA>"});
}

TEST(SpeakerAttribution, rttmRunsSplitOnSpeakerChangeAndOnWordsWithoutOneSpeaker) {
    const std::vector<std::vector<SpeakerSegment>> attributed = {
        {{0.0f, 1.0f, {0}, {word(" a", 0.0f, 0.5f), word(" b", 0.5f, 1.0f)}},
         {1.0f, 2.0f, {}, {word(" lost", 1.0f, 2.0f)}},
         {2.0f, 3.0f, {0}, {word(" c", 2.0f, 3.0f)}}},
        // Runs continue across recognition results.
        {{3.0f, 4.0f, {0}, {word(" d", 3.0f, 4.0f)}},
         {4.0f, 5.0f, {27}, {word(" e", 4.0f, 5.0f)}},
         {5.0f, 6.0f, {1, 2}, {word(" both", 5.0f, 6.0f)}}},
    };
    // The word lost has no speaker and ends the first run. The words c and d join across results
    // into one run of 2 s. Speaker 27 wraps to B, and both names two speakers, so it gives no
    // line.
    EXPECT_EQ(SpeakerAttribution::rttmLines(attributed, "S"),
              (std::vector<std::string>{"SPEAKER S 1 0.000 1.000 a b <NA> A <NA> <NA>",
                                        "SPEAKER S 1 2.000 2.000 c d <NA> A <NA> <NA>",
                                        "SPEAKER S 1 4.000 1.000 e <NA> B <NA> <NA>"}));
    // No attributed segments give no lines, not an error.
    EXPECT_TRUE(SpeakerAttribution::rttmLines({}, "S").empty());
}

TEST(SpeakerAttribution, speakerNames) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "A"}, {25, "Z"}, {26, "A"}, {27, "B"}, {-1, "UNKNOWN"}};
    for (const auto& [index, name] : cases) {
        EXPECT_EQ(SpeakerAttribution::rttmSpeakerName(index), name) << index;
    }
}

TEST(SpeakerAttribution, groupsWordsAtPausesLongerThanTheThresholdAndPicksTheMostOverlappingTurn) {
    DiarizationOutput diarization{2, {{0.0f, 2.0f, {0}, {}}, {2.0f, 5.0f, {1}, {}}}};
    const auto transcription = std::vector<TranscriptionResult>{
        resultWith({word(" one", 0.2f, 0.6f), word(" two", 0.7f, 1.0f), // 0.10 s pause: same group
                    word(" three", 1.2f, 1.9f),                         // 0.20 s pause: new group
                    word(" four", 2.05f, 2.5f)}),                       // 0.15 s pause: not above, same group
        resultWith({word(" five", 4.0f, 4.5f)})};
    // At threshold 0.15 the gaps are 0.10, 0.20 and 0.15, so only the 0.20 s gap before three
    // starts a new group.
    const auto attributed = SpeakerAttribution::attributeWords(transcription, diarization, 0.15);
    ASSERT_EQ(attributed.size(), 2u);
    ASSERT_EQ(attributed[0].size(), 2u);
    EXPECT_EQ(attributed[0][0].text(), " one two");
    EXPECT_EQ(attributed[0][0].speakers, std::vector<int>{0});
    EXPECT_EQ(attributed[0][1].text(), " three four");
    EXPECT_EQ(attributed[0][1].start, 1.2f);
    EXPECT_EQ(attributed[0][1].end, 2.5f);
    EXPECT_EQ(attributed[0][1].speakers, std::vector<int>{0}); // 0.8 s inside turn 0, 0.5 s inside turn 1
    ASSERT_EQ(attributed[1].size(), 1u);
    EXPECT_EQ(attributed[1][0].speakers, std::vector<int>{1});
}

TEST(SpeakerAttribution, wordsFarFromEveryTurnHaveNoSpeaker) {
    DiarizationOutput diarization{1, {{0.0f, 1.0f, {0}, {}}}};
    const auto attributed =
        SpeakerAttribution::attributeWords({resultWith({word(" late", 8.0f, 9.0f)})}, diarization, 0.15);
    ASSERT_EQ(attributed.size(), 1u);
    ASSERT_EQ(attributed[0].size(), 1u);
    EXPECT_TRUE(attributed[0][0].speakers.empty());
    // No results give no lists, not an error.
    EXPECT_TRUE(SpeakerAttribution::attributeWords({}, diarization, 0.15).empty());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
