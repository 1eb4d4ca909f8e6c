/*
 * Tests mergeAdjacentSpeechSegments, which sorts transcript segments by start and joins neighbours
 * that share an exact speaker label. A join needs a gap of at most 1.4 s, a total span of at most
 * 24 s, at most 360 characters of joined text, and no other speaker's timeline turn strictly
 * inside the span. seg and turn build inputs with fresh ids, and texts reduces the result to its
 * texts for comparison. The table test reports each case by name; the later tests check the id,
 * start, end and confidence of a merged run, and inputs holding NaN.
 */
#include "media/speech/TranscriptSegmentCoalescer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Every call generates a new Uuid, so a later check can tell which input's id a merged run kept.
TranscriptSegment seg(double start, double end, std::string label, std::string text,
                      std::optional<double> confidence = std::nullopt) {
    return {Uuid::generate(), start, end, std::move(label), std::move(text), confidence};
}

SpeakerTimelineSegment turn(double start, double end, std::string label) {
    return {Uuid::generate(), start, end, std::move(label)};
}

std::vector<std::string> texts(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> out;
    for (const auto& s : segments) {
        out.push_back(s.text);
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<TranscriptSegment> segments;
    std::vector<SpeakerTimelineSegment> timeline;
    std::vector<std::string> expected; // texts of the result, in order
};

TEST(TranscriptSegmentCoalescer, mergeRules) {
    const std::string a180(180, 'a');
    const std::string b179(179, 'b');
    const std::string b178(178, 'b');
    // 11.4 - 10.0 in double is a little over 1.4, so that case stays split and no tolerance is
    // applied; 180 + 1 + 179 is 360 and merges while 180 + 1 + 180 is 361, so the joining space
    // counts; the grapheme case reaches 360 only if its last byte sequence counts as one
    // character; turns that only touch the span's ends do not block; comma and opening parenthesis
    // join without a space; only neighbours in sorted order merge, and equal starts keep their
    // input order.
    const std::vector<Case> cases = {
        {"empty", {}, {}, {}},
        {"single segment is not trimmed", {seg(0, 1, "A", "  hi  ")}, {}, {"  hi  "}},
        {"gap of exactly 1.4 merges", {seg(0, 1, "A", "x"), seg(2.4, 3, "A", "y")}, {}, {"x y"}},
        {"gap of 1.5 does not", {seg(0, 1, "A", "x"), seg(2.5, 3, "A", "y")}, {}, {"x", "y"}},
        {"10.0 to 11.4 is slightly above 1.4",
         {seg(9, 10.0, "A", "x"), seg(11.4, 12, "A", "y")},
         {},
         {"x", "y"}},
        {"span of 24 merges", {seg(0, 10, "A", "x"), seg(11, 24, "A", "y")}, {}, {"x y"}},
        {"span of 24.1 does not", {seg(0, 10, "A", "x"), seg(11, 24.1, "A", "y")}, {}, {"x", "y"}},
        {"360 characters merge", {seg(0, 1, "A", a180), seg(1, 2, "A", b179)}, {}, {a180 + " " + b179}},
        {"361 do not", {seg(0, 1, "A", a180), seg(1, 2, "A", a180)}, {}, {a180, a180}},
        {"characters are graphemes, not bytes",
         {seg(0, 1, "A", a180), seg(1, 2, "A", b178 + "e\xCC\x81")},
         {},
         {a180 + " " + b178 + "e\xCC\x81"}},
        {"other speaker", {seg(0, 1, "A", "x"), seg(1, 2, "B", "y")}, {}, {"x", "y"}},
        {"labels compare exactly", {seg(0, 1, "A", "x"), seg(1, 2, "a", "y")}, {}, {"x", "y"}},
        {"another speaker's turn inside the span blocks",
         {seg(9, 10, "A", "x"), seg(10.6, 11, "A", "y")},
         {turn(10.0, 10.5, "B")},
         {"x", "y"}},
        {"a turn ending where the span starts does not block",
         {seg(9, 10, "A", "x"), seg(10.6, 11, "A", "y")},
         {turn(8, 9, "B")},
         {"x y"}},
        {"a turn starting where the span ends does not block",
         {seg(9, 10, "A", "x"), seg(10.6, 11, "A", "y")},
         {turn(11, 12, "B")},
         {"x y"}},
        {"the same speaker's turn never blocks",
         {seg(9, 10, "A", "x"), seg(10.6, 11, "A", "y")},
         {turn(9, 11, "A")},
         {"x y"}},
        {"a comma joins without a space",
         {seg(0, 1, "A", "Hello"), seg(1, 2, "A", ", world")},
         {},
         {"Hello, world"}},
        {"an opening parenthesis too",
         {seg(0, 1, "A", "Yes"), seg(1, 2, "A", "(laughs)")},
         {},
         {"Yes(laughs)"}},
        {"blank text joins to the other alone", {seg(0, 1, "A", "   "), seg(1, 2, "A", "Hi")}, {}, {"Hi"}},
        {"ends are trimmed when joined",
         {seg(0, 1, "A", " Hello\n"), seg(1, 2, "A", "\tworld \u2028")},
         {},
         {"Hello world"}},
        {"a segment of another speaker keeps two apart",
         {seg(0, 1, "X", "a"), seg(1.1, 2, "Y", "b"), seg(2.1, 3, "X", "c")},
         {},
         {"a", "b", "c"}},
        {"out of order comes back sorted",
         {seg(5, 6, "B", "late"), seg(0, 1, "A", "early"), seg(2, 3, "C", "middle")},
         {},
         {"early", "middle", "late"}},
        {"equal starts keep their order",
         {seg(1, 2, "A", "first"), seg(1, 1.5, "B", "second")},
         {},
         {"first", "second"}},
    };
    // The case name goes into the failure message, because one loop runs every case.
    for (const auto& c : cases) {
        EXPECT_EQ(texts(TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(c.segments, c.timeline)),
                  c.expected)
            << c.name;
    }
}

TEST(TranscriptSegmentCoalescer, aRunKeepsTheFirstIdAndStartTheLatestEndAndARunningMeanConfidence) {
    const auto first = seg(0, 1, "A", "one", 0.2);
    // Sorted, these are one (0.2), two (1.0) and three (0.6); confidence folds pairwise, (0.2 +
    // 1.0) / 2 = 0.6, then (0.6 + 0.6) / 2 = 0.6, while the end is the latest of all, 3, and the
    // id is that of the earliest.
    const std::vector<TranscriptSegment> segments = {seg(1.5, 3, "A", "three", 0.6), first,
                                                     seg(0.5, 2.5, "A", "two", 1.0)};
    const auto merged = TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(segments, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].id, first.id);
    EXPECT_EQ(merged[0].start, 0);
    EXPECT_EQ(merged[0].end, 3);
    EXPECT_EQ(merged[0].text, "one two three");
    EXPECT_DOUBLE_EQ(*merged[0].confidence, ((0.2 + 1.0) * 0.5 + 0.6) * 0.5);
    EXPECT_EQ(merged[0].speakerLabel, "A");
}

// The inner segment starts before the outer one ends; the negative gap counts as none, and the
// merged end stays 10 rather than becoming 4.
TEST(TranscriptSegmentCoalescer, overlapCountsAsNoGapAndAnInnerSegmentKeepsTheOuterEnd) {
    const auto merged = TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(
        {seg(0, 10, "A", "outer"), seg(2, 4, "A", "inner")}, {});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].end, 10);
}

TEST(TranscriptSegmentCoalescer, confidenceTakesWhicheverSideHasOne) {
    struct Case {
        std::optional<double> p, c, expected;
    };
    // p and c are the confidences of the first and second segment; 0.30000000000000004 is the
    // exact double that (0.2 + 0.4) * 0.5 gives, compared with EXPECT_EQ.
    for (const auto& c : std::vector<Case>{{std::nullopt, 0.4, 0.4},
                                           {0.4, std::nullopt, 0.4},
                                           {std::nullopt, std::nullopt, std::nullopt},
                                           {0.2, 0.4, 0.30000000000000004}}) {
        const auto merged = TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(
            {seg(0, 1, "A", "x", c.p), seg(1, 2, "A", "y", c.c)}, {});
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(merged[0].confidence, c.expected);
    }
}

TEST(TranscriptSegmentCoalescer, notANumberNeverMerges) {
    // A NaN start makes the span NaN, and every comparison with NaN is false, so the limit check
    // fails and the two stay apart.
    const double nan = std::nan("");
    const auto merged = TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(
        {seg(nan, 1, "A", "x"), seg(1, 2, "A", "y")}, {}); // the span is NaN
    EXPECT_EQ(merged.size(), 2u);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
