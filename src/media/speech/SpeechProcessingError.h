#pragma once

#include "core/text/AppLanguage.h"

#include <string>

namespace vz {

// The speech processor's own failure: the recogniser heard nothing at all.
class SpeechProcessingError {
public:
    enum class Case {
        emptyTranscript,
    };

    static SpeechProcessingError emptyTranscript() { return SpeechProcessingError(Case::emptyTranscript); }

    Case kind() const { return m_case; }

    // In the user's language, read from the system's preferred languages when asked.
    std::string description() const;
    std::string description(AppLanguage language) const;

    friend bool operator==(const SpeechProcessingError&, const SpeechProcessingError&) = default;

private:
    explicit SpeechProcessingError(Case kind) : m_case(kind) {}

    Case m_case;
};

} // namespace vz

template <> struct std::hash<vz::SpeechProcessingError> {
    std::size_t operator()(const vz::SpeechProcessingError& error) const noexcept {
        return static_cast<std::size_t>(error.kind());
    }
};
