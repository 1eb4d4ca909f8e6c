/*
 * Builds one fixed sentence for each error case. When a detail text is present, it is appended
 * after a single space.
 */
#include "platform/av/AudioDecodeError.h"

namespace vz {

std::string AudioDecodeError::description() const {
    const auto withDetail = [this](std::string sentence) {
        return m_detail.empty() ? sentence : sentence + " " + m_detail;
    };
    switch (m_case) {
    case Case::openFailed:
        return withDetail("The audio file could not be opened.");
    case Case::noAudioStream:
        return withDetail("The file holds no audio.");
    case Case::decoderUnavailable:
        return withDetail("The audio in the file cannot be decoded.");
    case Case::readFailed:
        return withDetail("The audio file could not be read.");
    // Cancellation returns its sentence without any detail text, even when one was stored.
    case Case::cancelled:
        return "The operation was cancelled.";
    }
    return {};
}

} // namespace vz
