#pragma once

#include "platform/av/AudioDecodeError.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vz {

// Reads any audio file FFmpeg understands as 32-bit float samples in [-1, 1], interleaved,
// optionally resampled and folded to one channel. Callers read block by block, so a long
// recording never has to be in memory at once. One decoder belongs to one thread at a time.
class AudioFileDecoder {
public:
    enum class ChannelMix {
        keep,      // every channel of the file, interleaved
        sumToMono, // one channel: the sum of all of the file's channels
    };

    // `sampleRateHz` none: the file's own rate.
    static std::expected<AudioFileDecoder, AudioDecodeError>
    open(const std::filesystem::path& path, std::optional<int> sampleRateHz = std::nullopt,
         ChannelMix channelMix = ChannelMix::keep);

    AudioFileDecoder(AudioFileDecoder&&) noexcept;
    AudioFileDecoder& operator=(AudioFileDecoder&&) noexcept;
    ~AudioFileDecoder();

    // The file's own format and its length in frames at its own rate, as the container states
    // it (or, when it states none, as its packets add up to); 0 for a file without audio frames.
    int fileSampleRateHz() const;
    int fileChannels() const;
    std::int64_t fileLengthFrames() const;

    // The format of what read() gives.
    int sampleRateHz() const;
    int channels() const;

    // Reads up to `maxFrames` frames into `samples` (resized to what was read). Returns the number
    // of frames; 0 means the end of the audio. A packet that does not decode (the torn last
    // fragment of a file cut off while being written) is skipped, as players do.
    std::expected<std::size_t, AudioDecodeError> read(std::vector<float>& samples, std::size_t maxFrames,
                                                      std::stop_token stopToken = {});

    // The whole file in one list.
    static std::expected<std::vector<float>, AudioDecodeError>
    readAll(const std::filesystem::path& path, std::optional<int> sampleRateHz = std::nullopt,
            ChannelMix channelMix = ChannelMix::keep, std::stop_token stopToken = {});

    // Length in frames divided by the file's rate, when both are above 0 and the result is finite;
    // none for a file that cannot be opened. Never fails.
    static std::optional<double> durationSeconds(const std::filesystem::path& path);

private:
    struct State;
    explicit AudioFileDecoder(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace vz
