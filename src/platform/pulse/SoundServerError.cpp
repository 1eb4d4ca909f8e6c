/*
 * Builds the English sentence for a SoundServerError: one fixed sentence per case, with the detail
 * text, when there is one, appended in parentheses.
 */
#include "platform/pulse/SoundServerError.h"

namespace vz {

std::string SoundServerError::description() const {
    std::string text;
    switch (m_case) {
    case Case::serverUnavailable:
        text = "No sound server is running.";
        break;
    case Case::accessDenied:
        text = "The sound server refused access to audio capture.";
        break;
    case Case::timedOut:
        text = "The sound server did not answer in time.";
        break;
    case Case::connectionLost:
        text = "The connection to the sound server was lost.";
        break;
    case Case::sourceMissing:
        text = "The audio source is not available.";
        break;
    case Case::streamFailed:
        text = "The audio stream from the sound server failed.";
        break;
    case Case::audioHole:
        text = "The sound server dropped part of the recorded audio.";
        break;
    }
    // An empty detail adds nothing; timedOut with detail "x" gives "The sound server did not
    // answer in time. (x)".
    if (!m_detail.empty()) {
        text += " (" + m_detail + ")";
    }
    return text;
}

} // namespace vz
