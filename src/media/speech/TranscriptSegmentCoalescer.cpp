/*
 * Joins neighbouring transcript segments of one speaker into longer ones. Segments are sorted by
 * start and folded into the last kept segment while the labels match canonically, the gap, total
 * span and grapheme length stay within limits, and no diarized turn of another speaker overlaps
 * the merged range. Texts are joined with a space unless the second starts with punctuation.
 */
#include "media/speech/TranscriptSegmentCoalescer.h"

#include "core/text/CanonicalText.h"
#include "core/text/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace vz {
namespace {

// Counts grapheme clusters with ICU's root-locale iterator, so a base letter with combining marks
// counts once; if the iterator cannot be created it falls back to code points. Each next() is one
// boundary after the start, so empty text gives 0.
std::size_t graphemeCount(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) {
        return static_cast<std::size_t>(unicode.countChar32());
    }
    breaks->setText(unicode);
    std::size_t count = 0;
    for (auto position = breaks->next(); position != icu::BreakIterator::DONE; position = breaks->next()) {
        ++count;
    }
    return count;
}

bool startsWithPunctuation(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t offset = 0;
    UChar32 c;
    // Called only with non-empty text; malformed UTF-8 gives a negative code point and counts as
    // no punctuation.
    U8_NEXT(bytes, offset, static_cast<std::int32_t>(text.size()), c);
    if (c < 0) {
        return false;
    }
    // Only the punctuation categories count; symbols such as currency or math signs get a space
    // before them.
    switch (u_charType(c)) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string TranscriptSegmentCoalescer::joinedTranscriptText(const std::string& a, const std::string& b) {
    // Both sides are trimmed and an empty side yields the other, so no stray space appears.
    // "Hello" and ", world" give "Hello, world"; "Hello" and "world" give "Hello world".
    const std::string first = UnicodeText::trimmed(a);
    const std::string second = UnicodeText::trimmed(b);
    if (first.empty()) {
        return second;
    }
    if (second.empty()) {
        return first;
    }
    if (startsWithPunctuation(second)) {
        return first + second;
    }
    return first + " " + second;
}

std::vector<TranscriptSegment>
TranscriptSegmentCoalescer::mergeAdjacentSpeechSegments(const std::vector<TranscriptSegment>& segments,
                                                        const std::vector<SpeakerTimelineSegment>& timeline) {
    std::vector<TranscriptSegment> sorted = segments;
    // Stable, so segments with equal starts keep their input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& x, const auto& y) { return x.start < y.start; });
    if (sorted.size() < 2) {
        return sorted;
    }
    std::vector<TranscriptSegment> result;
    for (auto& current : sorted) {
        if (result.empty()) {
            result.push_back(std::move(current));
            continue;
        }
        TranscriptSegment& previous = result.back();
        const std::string joined = joinedTranscriptText(previous.text, current.text);
        // Overlap counts as a gap of 0 and the later end is kept. Previous 0–4 s and current 3.5–6
        // s give gap 0, merged end 6 and span 6, measured from the kept segment's start.
        const double difference = current.start - previous.end;
        const double gap = difference >= 0 ? difference : 0;
        const double mergedEnd = previous.end <= current.end ? current.end : previous.end;
        const double span = mergedEnd - previous.start;

        // Labels compare as texts do everywhere else: canonically equivalent means equal.
        bool merge = CanonicalText::equal(previous.speakerLabel, current.speakerLabel);
        // Written so that a NaN fails the test.
        merge = merge && gap <= kMaxGapSeconds && span <= kMaxSpanSeconds;
        // Measured on the joined text, including the space it adds.
        merge = merge && graphemeCount(joined) <= kMaxCharacters;
        if (merge) {
            const double minStart = current.start < previous.start ? current.start : previous.start;
            // Any turn overlapping the merged range whose label differs blocks the merge, even
            // when both segments carry the same label.
            merge = std::none_of(timeline.begin(), timeline.end(), [&](const SpeakerTimelineSegment& turn) {
                return turn.start < mergedEnd && turn.end > minStart &&
                       !CanonicalText::equal(turn.speakerLabel, previous.speakerLabel);
            });
        }
        if (!merge) {
            // The unmerged segment becomes the new last one; later segments are compared only with
            // it.
            result.push_back(std::move(current));
            continue;
        }
        previous.end = mergedEnd;
        previous.text = joined;
        // A missing confidence takes the other's; two present ones are averaged pairwise, so the
        // latest merged segment weighs half: 0.8 and 0.6 give 0.7, then 0.9 gives 0.8.
        if (!previous.confidence) {
            previous.confidence = current.confidence;
        } else if (current.confidence) {
            previous.confidence = (*previous.confidence + *current.confidence) * 0.5;
        }
    }
    return result;
}

} // namespace vz
