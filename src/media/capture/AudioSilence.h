#pragma once

#include "platform/av/AudioSampleBuffer.h"

#include <cstddef>

namespace vz {

// Silent buffers that fill a short gap in a stream, so the files keep the stream's time line.
class AudioSilence {
public:
    // `frames` frames of silence in the format of `like`, stamped at `presentationTimeSeconds`.
    static AudioSampleBuffer make(const AudioSampleBuffer& like, double presentationTimeSeconds,
                                  std::size_t frames);
};

} // namespace vz
