/*
 * Builds each case's English text; for failed chunks the lines follow a fixed lead-in, joined by
 * "; ", so the lines a and b end the text with "a; b".
 */
#include "app/model/ChunkedTranscriptionError.h"

namespace vz {

std::string ChunkedTranscriptionError::description() const {
    switch (m_case) {
    case Case::failedChunks: {
        std::string text = "One or more recording chunks could not be transcribed: ";
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            text += (i == 0 ? "" : "; ") + m_lines[i];
        }
        return text;
    }
    case Case::missingFinalAudio:
        return "Recording saved, but the final audio file is missing.";
    case Case::emptyTranscript:
        return "No spoken transcript was produced from the recording chunks.";
    }
    return {};
}

} // namespace vz
