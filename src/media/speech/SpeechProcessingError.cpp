#include "media/speech/SpeechProcessingError.h"

namespace vz {

std::string SpeechProcessingError::description() const {
    return description(preferredAppLanguage(systemPreferredLanguages()));
}

std::string SpeechProcessingError::description(AppLanguage language) const {
    switch (language) {
    case AppLanguage::english:
        return "The speech recognizer produced an empty transcript.";
    case AppLanguage::portugueseBrazil:
        return "O reconhecedor de fala produziu uma transcrição vazia.";
    case AppLanguage::spanish:
        return "El reconocedor de voz produjo una transcripción vacía.";
    }
    return {};
}

} // namespace vz
