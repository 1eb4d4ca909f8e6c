#include "platform/av/AudioFileWriterError.h"

namespace vz {

std::string AudioFileWriterError::description() const {
    switch (m_case) {
    case Case::missingAudioFormat:
        return m_label + " stream did not include an audio format.";
    case Case::couldNotAddInput:
        return m_label + " writer could not add an audio input.";
    case Case::couldNotStart:
        return m_label + " writer could not start.";
    case Case::writerFailed:
        return m_label + " writer failed: " + m_detail;
    }
    return m_label;
}

} // namespace vz
