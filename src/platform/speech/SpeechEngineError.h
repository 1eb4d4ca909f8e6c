#pragma once

#include <string>

namespace vz {

// Why the on-device speech engine could not do what it was asked. Every case but `cancelled`
// carries a detail text (a path, a library message, an HTTP status...).
class SpeechEngineError {
public:
    enum class Case {
        modelUnavailable,  // the model is not cached and could not be fetched
        downloadFailed,    // the transfer itself failed
        invalidModelFile,  // a file that is not a usable model (truncated, wrong format, wrong digest)
        modelLoadFailed,   // the engine refused the model
        audioUnreadable,   // the audio file could not be decoded
        recognitionFailed, // the recogniser failed while running
        diarizationFailed, // the diarizer failed while running
        cancelled,         // the caller asked to stop
    };

    SpeechEngineError(Case kind, std::string detail = {}) : m_case(kind), m_detail(std::move(detail)) {}

    Case kind() const { return m_case; }
    const std::string& detail() const { return m_detail; }

    std::string description() const;

    friend bool operator==(const SpeechEngineError&, const SpeechEngineError&) = default;

private:
    Case m_case;
    std::string m_detail;
};

} // namespace vz
