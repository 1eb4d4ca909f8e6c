#pragma once

#include "core/records/SpeakerTimelineSegment.h"
#include "platform/speech/DiarizationOutput.h"

#include <string>
#include <vector>

namespace vz {

// What a diarizer hands back for one file.
struct SpeakerDiarizationPayload {
    int speakerCount = 0;
    std::vector<SpeakerTimelineSegment> timeline;                // one per speaker turn, engine order
    std::vector<std::vector<SpeakerSegment>> attributedSegments; // one list per recognition result
    std::string rttm;                                            // RTTM lines joined by "\n"
};

} // namespace vz
