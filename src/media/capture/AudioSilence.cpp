#include "media/capture/AudioSilence.h"

namespace vz {

AudioSampleBuffer AudioSilence::make(const AudioSampleBuffer& like, double presentationTimeSeconds,
                                     std::size_t frames) {
    AudioSampleBuffer silence;
    silence.presentationTimeSeconds = presentationTimeSeconds;
    silence.sampleRateHz = like.sampleRateHz;
    silence.channels = like.channels;
    silence.sampleFormat = like.sampleFormat;
    // Zero bytes are silence in both 16-bit integer and 32-bit float samples.
    silence.bytes.assign(
        frames * like.bytesPerSample() * static_cast<std::size_t>(like.channels > 0 ? like.channels : 0), 0);
    return silence;
}

} // namespace vz
