/*
 * Describes an audio writer failure with a sentence that always starts with the writer's label. It
 * also recovers the system error number from an FFmpeg status, so that an out-of-space failure can
 * be recognised.
 */
#include "platform/av/AudioFileWriterError.h"

#include "platform/av/FFmpegHandles.h"

#include <cerrno>

namespace vz {

AudioFileWriterError AudioFileWriterError::writeFailed(std::string label, int libraryStatus) {
    // The library passes a system error on as its negation; its own codes are large tags.
    constexpr int kLargestSystemError = 4095;
    // AVERROR(ENOSPC) is -ENOSPC, so negating it gives ENOSPC. A library tag such as AVERROR_EOF
    // has a magnitude far above 4095 and yields 0.
    const int systemError = libraryStatus < 0 && -libraryStatus <= kLargestSystemError ? -libraryStatus : 0;
    return {Case::writerFailed, std::move(label), av::errorText(libraryStatus), systemError};
}

bool AudioFileWriterError::isOutOfSpace() const {
    return m_systemError == ENOSPC || m_systemError == EDQUOT;
}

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
