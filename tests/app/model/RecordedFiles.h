#pragma once

// Files a finished or broken recording leaves, made up or read back by the recording tests.
#include "core/library/FileStore.h"
#include "media/capture/RecordingOutput.h"
#include "platform/av/AudioFileDecoder.h"
#include "support/LibrarySamples.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// Chunk `index` of a recording cut every `seconds`.
inline RecordedAudioChunk chunkAt(std::int64_t index, const std::filesystem::path& folder,
                                  double seconds = 600) {
    RecordedAudioChunk made = chunk(index, folder);
    made.startOffset = seconds * static_cast<double>(index);
    made.duration = seconds;
    return made;
}

inline void writeBytes(const std::filesystem::path& path, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// What a capture hands back at its stop: both audio files in the session's folder, not empty.
inline RecordingOutput outputFor(FileStore& store, const Uuid& id, std::vector<RecordedAudioChunk> chunks) {
    RecordingOutput output;
    output.originalAudioURL = *store.audioURL(id, "audio.m4a");
    output.normalizedAudioURL = *store.normalizedAudioURL(id);
    writeBytes(output.originalAudioURL, 100);
    writeBytes(*output.normalizedAudioURL, 100);
    output.duration = 1250;
    output.chunks = std::move(chunks);
    return output;
}

// How long the audio of `path` plays, or nothing when it does not decode.
inline std::optional<double> decodedSeconds(const std::optional<std::string>& path) {
    if (!path) {
        return std::nullopt;
    }
    const auto samples = AudioFileDecoder::readAll(*path, 16000, AudioFileDecoder::ChannelMix::sumToMono);
    if (!samples || samples->empty()) {
        return std::nullopt;
    }
    return static_cast<double>(samples->size()) / 16000.0;
}

} // namespace vz::test
