/*
 * Holds either the processor's own error or an engine error in one variant. The constructors are
 * implicit, so either error can be passed straight to std::unexpected where a failure is expected;
 * the accessors return null for the alternative not held.
 */
#pragma once

#include "media/speech/SpeechProcessingError.h"
#include "platform/speech/SpeechEngineError.h"

#include <string>
#include <variant>

namespace vz {

// What a speech-processing call can fail with: its own error, or an engine, loading or audio
// error passed on unchanged.
class SpeechProcessingFailure {
public:
    SpeechProcessingFailure(SpeechProcessingError error) : m_error(error) {}
    SpeechProcessingFailure(SpeechEngineError error) : m_error(std::move(error)) {}

    // True only for a processing error of the emptyTranscript case; every engine error gives
    // false.
    bool isEmptyTranscript() const {
        return std::holds_alternative<SpeechProcessingError>(m_error) &&
               std::get<SpeechProcessingError>(m_error).kind() ==
                   SpeechProcessingError::Case::emptyTranscript;
    }
    const SpeechEngineError* engineError() const { return std::get_if<SpeechEngineError>(&m_error); }
    const SpeechProcessingError* processingError() const {
        return std::get_if<SpeechProcessingError>(&m_error);
    }

    std::string description() const {
        // Forwards to the description() of whichever error is held.
        return std::visit([](const auto& error) { return error.description(); }, m_error);
    }

    // Equal only when both hold the same alternative and those values compare equal.
    friend bool operator==(const SpeechProcessingFailure&, const SpeechProcessingFailure&) = default;

private:
    std::variant<SpeechProcessingError, SpeechEngineError> m_error;
};

} // namespace vz
