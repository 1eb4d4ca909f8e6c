#pragma once

#include "platform/speech/DiarizationOutput.h"
#include "platform/speech/TranscriptionResult.h"

#include <string>
#include <vector>

namespace vz {

// Puts recognised words and diarized turns together.
class SpeakerAttribution {
public:
    // Sub-segment mode: the words of each recognition result are cut wherever the pause between
    // one word's end and the next word's start exceeds `gapThresholdSeconds`; each group becomes
    // a speaker segment whose speaker is the turn overlapping the group's words the longest (none
    // when no turn overlaps). One inner list per recognition result, in order.
    static std::vector<std::vector<SpeakerSegment>>
    attributeWords(const std::vector<TranscriptionResult>& transcription,
                   const DiarizationOutput& diarization, double gapThresholdSeconds);

    // RTTM SPEAKER lines for the attributed words: runs of consecutive words with the same
    // single speaker index, one line per run. Words without a single speaker end a run.
    static std::vector<std::string> rttmLines(const std::vector<std::vector<SpeakerSegment>>& attributed,
                                              const std::string& fileIdentifier);

    // "A" for 0 ... "Z" for 25, then again from "A"; "UNKNOWN" for -1.
    static std::string rttmSpeakerName(int index);
};

} // namespace vz
