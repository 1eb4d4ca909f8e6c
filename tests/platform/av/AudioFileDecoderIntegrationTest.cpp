/*
 * Integration tests for AudioFileDecoder that write WAV tones into a temporary directory and
 * decode them again. open takes an optional target rate and a channel mix; readAll decodes the
 * whole file with the same settings; read pulls blocks from an opened decoder until it returns
 * zero frames. Output is judged by frame count, RMS level and estimated frequency over the steady
 * middle of the tone. Further cases check open failures, duration, empty files and a stop token.
 */
#include "platform/av/AudioFileDecoder.h"

#include "support/AudioFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::TempDir;
using ChannelMix = AudioFileDecoder::ChannelMix;

TEST(AudioFileDecoder, ResamplesAndFoldsToMonoAsAsked) {
    const struct {
        const char* name;
        int fileRateHz;
        int fileChannels;
        test::WavSampleFormat format;
        std::optional<int> rateHz;
        ChannelMix mix;
        int expectedRateHz;
        int expectedChannels;
        double expectedAmplitude; // summing two equal channels doubles the tone
    } cases[] = {
        {"stereo s16 as it is", 44100, 2, test::WavSampleFormat::s16, std::nullopt, ChannelMix::keep, 44100,
         2, 0.3},
        {"stereo s16 to 16 kHz mono", 44100, 2, test::WavSampleFormat::s16, 16000, ChannelMix::sumToMono,
         16000, 1, 0.6},
        {"mono float up to 48 kHz", 22050, 1, test::WavSampleFormat::f32, 48000, ChannelMix::keep, 48000, 1,
         0.3},
        {"mono float summed stays mono", 16000, 1, test::WavSampleFormat::f32, 16000, ChannelMix::sumToMono,
         16000, 1, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "tone.wav";
        // Every case writes a 2 s, 440 Hz tone at amplitude 0.3 in the file's own rate, channel
        // count and sample format.
        test::writeWav(file, test::sineTone(440, 0.3, c.fileRateHz, c.fileChannels, 2.0), c.fileRateHz,
                       c.fileChannels, c.format);

        auto decoder = AudioFileDecoder::open(file, c.rateHz, c.mix);
        ASSERT_TRUE(decoder) << decoder.error().description();
        EXPECT_EQ(decoder->fileSampleRateHz(), c.fileRateHz);
        EXPECT_EQ(decoder->fileChannels(), c.fileChannels);
        // Two seconds of audio gives 2 * rate frames, for example 88200 at 44100 Hz.
        EXPECT_EQ(decoder->fileLengthFrames(), 2 * c.fileRateHz);
        EXPECT_EQ(decoder->sampleRateHz(), c.expectedRateHz);
        EXPECT_EQ(decoder->channels(), c.expectedChannels);

        const auto samples = AudioFileDecoder::readAll(file, c.rateHz, c.mix);
        ASSERT_TRUE(samples) << samples.error().description();
        const auto frames = samples->size() / static_cast<std::size_t>(c.expectedChannels);
        // The ±2 frames allow for rounding where the decoder changes the rate.
        EXPECT_NEAR(static_cast<double>(frames), 2.0 * c.expectedRateHz, 2);
        // A quarter second is skipped at each end, for example 4000 frames at 16 kHz, so that only
        // the steady part of the tone is measured.
        const auto begin = static_cast<std::size_t>(c.expectedRateHz / 4);
        const auto end = frames - begin;
        for (int channel = 0; channel < c.expectedChannels; ++channel) {
            // A sine's RMS is its amplitude over √2, so 0.3 gives about 0.212, and two equal
            // channels summed to 0.6 give about 0.424.
            EXPECT_NEAR(test::channelRms(*samples, c.expectedChannels, channel, begin, end),
                        c.expectedAmplitude / std::sqrt(2.0), 0.01);
            EXPECT_NEAR(test::estimatedFrequencyHz(*samples, c.expectedChannels, channel, c.expectedRateHz,
                                                   begin, end),
                        440, 1);
        }
    }
}

TEST(AudioFileDecoder, ReadingInSmallBlocksGivesTheSameSamplesAsReadingAll) {
    TempDir dir;
    const auto file = dir / "tone.wav";
    test::writeWav(file, test::sineTone(300, 0.5, 44100, 2, 1.0), 44100, 2);
    const auto all = AudioFileDecoder::readAll(file, 16000, ChannelMix::sumToMono);
    ASSERT_TRUE(all);

    auto decoder = AudioFileDecoder::open(file, 16000, ChannelMix::sumToMono);
    ASSERT_TRUE(decoder);
    std::vector<float> joined;
    std::vector<float> block;
    for (;;) {
        // read fills the block with up to 333 frames of mono audio and returns the count; zero
        // marks the end, and the joined blocks must equal readAll exactly, so rate conversion has
        // to carry on across block boundaries.
        auto frames = decoder->read(block, 333);
        ASSERT_TRUE(frames);
        ASSERT_LE(*frames, 333U);
        if (*frames == 0) {
            break;
        }
        joined.insert(joined.end(), block.begin(), block.end());
    }
    EXPECT_EQ(joined, *all);
}

// A missing file, a text file and a zero-byte file all fail with openFailed, a description with a
// fixed opening sentence, and no duration.
TEST(AudioFileDecoder, UnreadableFilesAreReportedAndHaveNoDuration) {
    TempDir dir;
    test::writeFile(dir / "notes.txt", "these are not audio samples, only words in a text file\n");
    test::writeFile(dir / "empty.m4a", "");
    const struct {
        const char* name;
        std::filesystem::path path;
    } cases[] = {
        {"missing", dir / "missing.wav"},
        {"text", dir / "notes.txt"},
        {"empty", dir / "empty.m4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoder = AudioFileDecoder::open(c.path);
        ASSERT_FALSE(decoder);
        EXPECT_EQ(decoder.error().kind(), AudioDecodeError::Case::openFailed);
        EXPECT_TRUE(decoder.error().description().starts_with("The audio file could not be opened. "))
            << decoder.error().description();
        EXPECT_EQ(AudioFileDecoder::durationSeconds(c.path), std::nullopt);
    }
}

// 2.5 s at 16 kHz is 40000 frames, and 40000 / 16000 gives 2.5; a WAV with no frames still opens,
// but it has no duration, and read returns 0.
TEST(AudioFileDecoder, DurationIsLengthOverRateAndAbsentForAFileWithoutFrames) {
    TempDir dir;
    test::writeWav(dir / "tone.wav", test::sineTone(440, 0.3, 16000, 1, 2.5), 16000, 1);
    test::writeWav(dir / "none.wav", {}, 16000, 1);
    const auto seconds = AudioFileDecoder::durationSeconds(dir / "tone.wav");
    ASSERT_TRUE(seconds);
    EXPECT_DOUBLE_EQ(*seconds, 2.5);
    EXPECT_EQ(AudioFileDecoder::durationSeconds(dir / "none.wav"), std::nullopt);

    auto decoder = AudioFileDecoder::open(dir / "none.wav");
    ASSERT_TRUE(decoder) << decoder.error().description();
    EXPECT_EQ(decoder->fileLengthFrames(), 0);
    std::vector<float> block;
    EXPECT_EQ(decoder->read(block, 100), 0U);
}

TEST(AudioFileDecoder, StopsWhenAskedTo) {
    TempDir dir;
    test::writeWav(dir / "tone.wav", test::sineTone(440, 0.3, 16000, 1, 1.0), 16000, 1);
    // The stop is requested before readAll is called, so the token must be checked while decoding,
    // and the result is the cancelled error rather than samples.
    std::stop_source stop;
    stop.request_stop();
    const auto samples =
        AudioFileDecoder::readAll(dir / "tone.wav", std::nullopt, ChannelMix::keep, stop.get_token());
    ASSERT_FALSE(samples);
    EXPECT_EQ(samples.error().kind(), AudioDecodeError::Case::cancelled);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
