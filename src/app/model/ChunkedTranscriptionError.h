#pragma once

#include <string>
#include <vector>

namespace vz {

// Why a recording's chunk transcripts could not be finished into one transcript. The
// description is English; the banner shows the interface language's sentence instead.
class ChunkedTranscriptionError {
public:
    enum class Case {
        failedChunks,
        missingFinalAudio,
        emptyTranscript,
    };

    static ChunkedTranscriptionError failedChunks(std::vector<std::string> lines) {
        return ChunkedTranscriptionError(Case::failedChunks, std::move(lines));
    }
    static ChunkedTranscriptionError missingFinalAudio() {
        return ChunkedTranscriptionError(Case::missingFinalAudio, {});
    }
    static ChunkedTranscriptionError emptyTranscript() {
        return ChunkedTranscriptionError(Case::emptyTranscript, {});
    }

    Case kind() const { return m_case; }
    // One line per failed chunk; empty for the other cases.
    const std::vector<std::string>& lines() const { return m_lines; }

    std::string description() const;

    friend bool operator==(const ChunkedTranscriptionError&, const ChunkedTranscriptionError&) = default;

private:
    ChunkedTranscriptionError(Case kind, std::vector<std::string> lines)
        : m_case(kind), m_lines(std::move(lines)) {}

    Case m_case;
    std::vector<std::string> m_lines;
};

} // namespace vz
