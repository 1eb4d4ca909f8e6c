#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vz {

// The recogniser's output for one stretch of audio. Times are seconds from the start of the
// audio passed in, in 32-bit floats as the engine keeps them.

struct WordTiming {
    std::string word; // as recognised, usually with a leading space
    float start = 0;
    float end = 0;
    float probability = 0; // 0...1

    friend bool operator==(const WordTiming&, const WordTiming&) = default;
};

struct TranscriptionSegment {
    float start = 0;
    float end = 0;
    std::string text;
    std::optional<std::vector<WordTiming>> words;

    friend bool operator==(const TranscriptionSegment&, const TranscriptionSegment&) = default;
};

// One voice-activity chunk of a file: its segments and the language detected in it.
struct TranscriptionResult {
    std::string language;
    std::vector<TranscriptionSegment> segments;

    friend bool operator==(const TranscriptionResult&, const TranscriptionResult&) = default;
};

} // namespace vz
