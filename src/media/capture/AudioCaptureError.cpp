/*
 * Turns an audio-capture error case into a user-facing sentence from the text catalog; only
 * recordingFailed passes its stored message, as the "message" placeholder.
 */
#include "media/capture/AudioCaptureError.h"

#include "core/text/TextCatalog.h"

namespace vz {

std::string AudioCaptureError::localizedDescription(AppLanguage language) const {
    switch (m_case) {
    case Case::recordingFailed:
        return TextCatalog::phrase(AppPhrase::audioRecordingFailed, language, {{"message", m_message}});
    case Case::alreadyRecording:
        return TextCatalog::phrase(AppPhrase::audioAlreadyRecording, language);
    case Case::notRecording:
        return TextCatalog::phrase(AppPhrase::audioNotRecording, language);
    case Case::missingDisplay:
        return TextCatalog::phrase(AppPhrase::audioMissingDisplay, language);
    case Case::ffmpegMissing:
        return TextCatalog::phrase(AppPhrase::audioFfmpegMissing, language);
    }
    // Reached only when m_case holds a value outside the listed cases; the stored message comes
    // back untranslated.
    return m_message;
}

std::string AudioCaptureError::description() const {
    return localizedDescription(preferredAppLanguage(systemPreferredLanguages()));
}

} // namespace vz
