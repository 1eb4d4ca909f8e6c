/*
 * Describes the error by forwarding to whichever alternative the variant holds.
 */
#include "media/ffmpeg/FFmpegAudioToolError.h"

namespace vz {

std::string FFmpegAudioToolError::description() const {
    return std::visit([](const auto& error) { return error.description(); }, m_error);
}

} // namespace vz
