/*
 * Gives the localised message for a speech-processing error, using the system's preferred language
 * when none is passed.
 */
#include "media/speech/SpeechProcessingError.h"

#include "core/text/TextCatalog.h"

namespace vz {

std::string SpeechProcessingError::description() const {
    return description(preferredAppLanguage(systemPreferredLanguages()));
}

std::string SpeechProcessingError::description(AppLanguage language) const {
    switch (m_case) {
    case Case::emptyTranscript:
        return TextCatalog::phrase(AppPhrase::speechEmptyTranscript, language);
    }
    // Reached only for a value outside the enum; yields an empty string.
    return {};
}

} // namespace vz
