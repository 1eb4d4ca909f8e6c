#pragma once

#include "core/records/SpeakerTimelineSegment.h"
#include "core/records/TranscriptSegment.h"

#include <string>
#include <vector>

namespace vz {

// Joins neighbouring segments of one speaker for display: only while the pause between them is
// short, the joined segment stays short in time and text, and no other speaker's turn falls
// inside it. Works on a copy; the stored transcript is never changed.
class TranscriptSegmentCoalescer {
public:
    static constexpr double kMaxGapSeconds = 1.4;
    static constexpr double kMaxSpanSeconds = 24.0;
    static constexpr std::size_t kMaxCharacters = 360; // user-perceived characters

    TranscriptSegmentCoalescer() = delete;

    // The result is sorted by start; a joined segment keeps the id, start and label of the first
    // segment of its run.
    static std::vector<TranscriptSegment>
    mergeAdjacentSpeechSegments(const std::vector<TranscriptSegment>& segments,
                                const std::vector<SpeakerTimelineSegment>& timeline);

private:
    static std::string joinedTranscriptText(const std::string& a, const std::string& b);
};

} // namespace vz
