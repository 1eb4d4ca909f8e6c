#pragma once

#include "platform/speech/TranscriptionResult.h"

#include <string>
#include <vector>

namespace vz {

// One speaker turn found by the diarizer, or one group of words attributed to a speaker.
// `speakers` holds exactly one index when the speaker is known, several when the turn is shared,
// none when nobody could be told.
struct SpeakerSegment {
    float start = 0;
    float end = 0;
    std::vector<int> speakers;
    std::vector<WordTiming> words;

    // The attributed words' texts run together as given (they carry their own spaces).
    std::string text() const {
        std::string joined;
        for (const auto& word : words) {
            joined += word.word;
        }
        return joined;
    }
    bool hasSingleSpeaker() const { return speakers.size() == 1; }

    friend bool operator==(const SpeakerSegment&, const SpeakerSegment&) = default;
};

struct DiarizationOutput {
    int speakerCount = 0;
    std::vector<SpeakerSegment> segments; // in time order
};

} // namespace vz
