/*
 * Computes waveform bars by splitting the file's frames into at most targetCount equal buckets and
 * taking each bucket's root mean square over all channels. The bars are then scaled so the loudest
 * bucket lands at kPeakLevel, with kQuietLevel as the floor. An empty file, zero-length audio, a
 * non-positive targetCount or all-silent audio gives a flat line instead. Open and read errors
 * from the decoder are returned unchanged.
 */
#include "media/levels/AudioWaveformAnalyzer.h"

#include "platform/av/AudioFileDecoder.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace vz {

namespace {

// The number of frames asked of the decoder per read (32768), which bounds the samples held in
// block.
constexpr std::size_t kBlockFrames = 1 << 15;

// A target count of zero or less still gets one bar.
std::vector<double> flatLine(int targetCount) {
    return std::vector<double>(static_cast<std::size_t>(std::max(targetCount, 1)),
                               AudioWaveformAnalyzer::kFlatLevel);
}

} // namespace

std::expected<std::vector<double>, AudioDecodeError>
AudioWaveformAnalyzer::levels(const std::filesystem::path& file, int targetCount,
                              std::stop_token stopToken) const {
    // An empty file has no frames to draw; it gets the flat line like a file of length 0.
    std::error_code sizeError;
    // The error_code overloads keep a missing or unreadable file from throwing here; such a file
    // falls through to the decoder, which reports it.
    if (std::filesystem::is_regular_file(file, sizeError) &&
        std::filesystem::file_size(file, sizeError) == 0 && !sizeError) {
        return flatLine(targetCount);
    }
    auto decoder = AudioFileDecoder::open(file);
    if (!decoder) {
        return std::unexpected(decoder.error());
    }
    const std::int64_t frameCount = decoder->fileLengthFrames();
    if (frameCount <= 0 || targetCount <= 0) {
        return flatLine(targetCount);
    }

    // Worked example: with 10 frames and a target of 6, buckets is 6 and framesPerBucket is
    // ceil(10/6) = 2. bucketsToRead is then ceil(10/2) = 5, and the sixth bar comes from the
    // padding at the end. A file of a single frame gets one bucket.
    const std::int64_t buckets = frameCount < 2 ? 1 : std::min<std::int64_t>(frameCount, targetCount);
    const std::int64_t framesPerBucket = std::max<std::int64_t>(1, (frameCount + buckets - 1) / buckets);
    const std::int64_t bucketsToRead =
        std::min(buckets, (frameCount + framesPerBucket - 1) / framesPerBucket);
    const auto channels = static_cast<std::size_t>(std::max(1, decoder->channels()));

    std::vector<double> levels;
    levels.reserve(static_cast<std::size_t>(targetCount));
    std::vector<float> block;
    for (std::int64_t bucket = 0; bucket < bucketsToRead; ++bucket) {
        // The last bucket may be shorter: with 10 frames and 3 frames per bucket, the fourth
        // bucket wants only 1.
        const std::int64_t wanted = std::min(framesPerBucket, frameCount - framesPerBucket * bucket);
        // The bucket's root mean square, summed block by block so a long bucket is never held whole.
        double sumOfSquares = 0;
        std::int64_t framesRead = 0;
        while (framesRead < wanted) {
            const auto ask =
                static_cast<std::size_t>(std::min<std::int64_t>(wanted - framesRead, kBlockFrames));
            auto got = decoder->read(block, ask, stopToken);
            if (!got) {
                return std::unexpected(got.error());
            }
            if (*got == 0) {
                break; // the audio ended before the container said it would
            }
            double blockSum = 0;
            // This sums every element of block, so it relies on the read leaving in block exactly
            // the samples of the frames it returned.
            for (const float sample : block) {
                blockSum += static_cast<double>(sample) * sample;
            }
            sumOfSquares += blockSum;
            framesRead += static_cast<std::int64_t>(*got);
        }
        // Dividing by frames times channels gives the RMS per sample. A bucket whose audio ended
        // early with no frames read gets 0.
        levels.push_back(framesRead == 0 ? 0.0
                                         : std::sqrt(sumOfSquares / (static_cast<double>(framesRead) *
                                                                     static_cast<double>(channels))));
    }

    const double peak = levels.empty() ? 0.0 : *std::max_element(levels.begin(), levels.end());
    // The negated comparison also catches a NaN peak. All-zero buckets give a flat line of
    // targetCount bars.
    if (!(peak > 0)) {
        return std::vector<double>(static_cast<std::size_t>(targetCount), kFlatLevel);
    }
    for (double& level : levels) {
        // Worked example: buckets 0.5, 0.1 and 0.01 with a peak of 0.5 become 0.88, 0.176 and
        // 0.0176; the last is then raised to 0.045.
        level = std::min(1.0, std::max(kQuietLevel, level / peak * kPeakLevel));
    }
    // Pads with kQuietLevel up to targetCount and never truncates.
    levels.resize(std::max(levels.size(), static_cast<std::size_t>(targetCount)), kQuietLevel);
    return levels;
}

} // namespace vz
