/*
 * Integration tests for AudioSampleBufferFileWriter. Generated tones are cut into 10 ms buffers by
 * buffersOf, appended, and finished. The resulting AAC file is checked through probeEntry, through
 * the declared bit rate read from its esds box, and by decoding it with AudioFileDecoder. Further
 * cases cover segments cut from a running writer, writers that never get audio, formatless
 * buffers, unwritable paths, queue overflow and a second finish. Other cases run a helper program
 * through posix_spawn, read its stdout through a pipe, kill it or let it hit a file size limit,
 * and then check what is left on disk.
 */
#include "platform/av/AudioSampleBufferFileWriter.h"

#include "platform/av/AudioFileDecoder.h"
#include "support/AudioFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// environ is passed to posix_spawn so the helper runs with the test's own environment.
extern char** environ;

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::TempDir;

// Cuts interleaved float samples into 10 ms buffers of the given format.
std::vector<AudioSampleBuffer> buffersOf(const std::vector<float>& samples, int rateHz, int channels,
                                         AudioSampleBuffer::SampleFormat format) {
    std::vector<AudioSampleBuffer> buffers;
    // One buffer holds a hundredth of a second, 480 frames at 48 kHz or 441 at 44100 Hz.
    const std::size_t framesPerBuffer = static_cast<std::size_t>(rateHz / 100);
    const std::size_t stride = static_cast<std::size_t>(channels);
    for (std::size_t frame = 0; frame * stride < samples.size(); frame += framesPerBuffer) {
        // The last buffer holds only the frames that remain, so a length that is not a whole
        // number of buffers loses nothing.
        const std::size_t count = std::min(framesPerBuffer, samples.size() / stride - frame);
        AudioSampleBuffer buffer;
        // The time comes from the frame index, for example buffer 130 at 441 frames starts at
        // 57330 / 44100 = 1.3 s.
        buffer.presentationTimeSeconds = static_cast<double>(frame) / rateHz;
        buffer.sampleRateHz = rateHz;
        buffer.channels = channels;
        buffer.sampleFormat = format;
        const float* first = samples.data() + frame * stride;
        if (format == AudioSampleBuffer::SampleFormat::f32) {
            buffer.bytes.resize(count * stride * sizeof(float));
            std::memcpy(buffer.bytes.data(), first, buffer.bytes.size());
        } else {
            buffer.bytes.resize(count * stride * sizeof(std::int16_t));
            auto* out = reinterpret_cast<std::int16_t*>(buffer.bytes.data());
            for (std::size_t i = 0; i < count * stride; ++i) {
                // s16 samples are scaled by 32767 and rounded, so 0.5 becomes 16384.
                out[i] = static_cast<std::int16_t>(std::lround(first[i] * 32767.0F));
            }
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// The average bit rate in the track's elementary stream descriptor (esds), or 0 when absent.
std::uint32_t declaredAverageBitRate(const std::string& bytes) {
    // The first "esds" anywhere in the file is taken as the box type; without it the result is 0.
    std::size_t at = bytes.find("esds");
    if (at == std::string::npos) {
        return 0;
    }
    // Bytes past the end read as 0, so the walk below never indexes outside the string.
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(i < bytes.size() ? bytes[i] : 0);
    };
    // Walk to the decoder configuration descriptor (tag 4); a descriptor's size is 1 to 4 bytes
    // of 7 bits each.
    for (std::size_t i = at + 8; i + 14 < bytes.size() && i < at + 64; ++i) {
        if (byte(i) != 0x04) {
            continue;
        }
        std::size_t field = i + 1;
        // Each size byte with its high bit set is followed by another, so this stops on the last
        // size byte.
        while (byte(field) & 0x80) {
            ++field;
        }
        field += 1 + 1 + 1 + 3 + 4; // size end, object type, stream type, buffer size, maximum rate
        // The four bytes are a big-endian number; 128000 is stored as 00 01 F4 00.
        return static_cast<std::uint32_t>(byte(field)) << 24 |
               static_cast<std::uint32_t>(byte(field + 1)) << 16 |
               static_cast<std::uint32_t>(byte(field + 2)) << 8 | byte(field + 3);
    }
    return 0;
}

TEST(AudioSampleBufferFileWriter, WritesAacThatDecodesBackToTheSameTone) {
    const struct {
        const char* name;
        int rateHz;
        int channels;
        AudioSampleBuffer::SampleFormat format;
        const char* expectedRate;
        const char* expectedChannels;
    } cases[] = {
        {"48 kHz stereo float", 48000, 2, AudioSampleBuffer::SampleFormat::f32, "48000", "2"},
        {"16 kHz mono s16", 16000, 1, AudioSampleBuffer::SampleFormat::s16, "44100", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "audio.m4a";
        constexpr double kAmplitude = 0.5;
        const auto tone = test::sineTone(440, kAmplitude, c.rateHz, c.channels, 3.0);

        AudioSampleBufferFileWriter writer(file, "System audio");
        for (const auto& buffer : buffersOf(tone, c.rateHz, c.channels, c.format)) {
            writer.append(buffer);
        }
        EXPECT_TRUE(writer.didAppendSample());
        ASSERT_TRUE(writer.finish());

        EXPECT_EQ(test::probeEntry(file, "stream=codec_name"), "aac");
        EXPECT_EQ(test::probeEntry(file, "stream=sample_rate"), c.expectedRate);
        EXPECT_EQ(test::probeEntry(file, "stream=channels"), c.expectedChannels);
        const auto duration = test::probeEntry(file, "format=duration");
        ASSERT_TRUE(duration.has_value());
        EXPECT_NEAR(std::stod(*duration), 3.0, 0.1);
        // The track is declared at 128 kb/s; a plain tone needs fewer bits and never more.
        EXPECT_EQ(declaredAverageBitRate(test::readFile(file)), 128000U);
        const auto bitRate = test::probeEntry(file, "format=bit_rate");
        ASSERT_TRUE(bitRate.has_value());
        // Measured over the whole file, the bit rate may exceed 128000 by at most 10 %, that is
        // 140800.
        EXPECT_LE(std::stod(*bitRate), 128000 * 1.1);

        auto decoder = AudioFileDecoder::open(file);
        ASSERT_TRUE(decoder) << decoder.error().description();
        const int rate = decoder->sampleRateHz();
        const auto decoded = AudioFileDecoder::readAll(file);
        ASSERT_TRUE(decoded);
        // Skip the encoder's start-up and the last half second; compare the steady part.
        const auto begin = static_cast<std::size_t>(rate / 2);
        const auto end = static_cast<std::size_t>(rate * 5 / 2);
        for (int channel = 0; channel < c.channels; ++channel) {
            EXPECT_NEAR(test::channelRms(*decoded, c.channels, channel, begin, end),
                        kAmplitude / std::sqrt(2.0), kAmplitude / std::sqrt(2.0) * 0.03);
            EXPECT_NEAR(test::estimatedFrequencyHz(*decoded, c.channels, channel, rate, begin, end), 440,
                        440 * 0.01);
        }
    }
}

// Segments get the whole file's encoded packets. Each must still decode on its own from its
// first samples (the decoder needs the frame before them), sit where a writer of its own would
// put them, and match the whole file sample for sample after its first frame.
TEST(AudioSampleBufferFileWriter, SegmentsCutFromTheEncoderDecodeLikeFilesOfTheirOwn) {
    TempDir dir;
    constexpr int kRate = 44100;
    constexpr int kChannels = 2;
    constexpr int kFrame = 1024; // AAC frame
    constexpr double kAmplitude = 0.5;
    const auto tone = test::sineTone(440, kAmplitude, kRate, kChannels, 4.0);
    const auto buffers = buffersOf(tone, kRate, kChannels, AudioSampleBuffer::SampleFormat::f32);
    // Boundaries in 10 ms buffers of 441 frames: never on a frame boundary.
    constexpr std::size_t kSecondStarts = 130;
    constexpr std::size_t kSecondEnds = 250;

    AudioSampleBufferFileWriter whole(dir / "whole.m4a", "System audio", false);
    AudioSampleBufferFileWriter own(dir / "own.m4a", "System chunk 1", false);
    // Beginning first right after empty leaves empty without any buffer, which the checks after
    // finish rely on.
    auto empty = whole.beginSegment(dir / "empty.m4a", "System chunk 0");
    auto first = whole.beginSegment(dir / "first.m4a", "System chunk 0");
    std::shared_ptr<AudioSampleBufferFileWriter::Segment> second;
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        // At buffer 130 a new segment begins and first stops getting buffers; at buffer 250
        // endSegment stops second, and own gets exactly buffers 130 to 249.
        if (i == kSecondStarts) {
            second = whole.beginSegment(dir / "second.m4a", "System chunk 1");
        } else if (i == kSecondEnds) {
            whole.endSegment();
        }
        if (i >= kSecondStarts && i < kSecondEnds) {
            own.append(buffers[i]);
        }
        whole.append(buffers[i]);
    }
    ASSERT_TRUE(whole.finish());
    ASSERT_TRUE(own.finish());
    // A segment begun after the writer has finished gets no audio and must leave no file.
    auto late = whole.beginSegment(dir / "late.m4a", "System chunk 2");
    for (const auto& segment : {empty, first, second, late}) {
        ASSERT_TRUE(segment->finish()) << segment->label();
    }
    // A segment that got no buffer leaves no file, like a writer.
    EXPECT_FALSE(empty->didAppendSample());
    EXPECT_FALSE(std::filesystem::exists(dir / "empty.m4a"));
    EXPECT_FALSE(std::filesystem::exists(dir / "late.m4a"));
    EXPECT_TRUE(first->didAppendSample());
    EXPECT_TRUE(second->didAppendSample());
    EXPECT_EQ(test::probeEntry(dir / "second.m4a", "stream=codec_name"), "aac");
    EXPECT_EQ(declaredAverageBitRate(test::readFile(dir / "second.m4a")), 128000U);

    const auto wholeSamples = AudioFileDecoder::readAll(dir / "whole.m4a");
    const auto ownSamples = AudioFileDecoder::readAll(dir / "own.m4a");
    ASSERT_TRUE(wholeSamples && ownSamples);
    // Boundaries round down to whole AAC frames: 130 * 441 = 57330 gives 55 frames, 56320, and 250
    // * 441 = 110250 gives 107 frames, 109568, so second holds 53248 frames.
    const std::size_t secondOrigin = kSecondStarts * (kRate / 100) / kFrame * kFrame;
    const std::size_t secondEnd = kSecondEnds * (kRate / 100) / kFrame * kFrame;
    const struct {
        const char* name;
        std::filesystem::path file;
        std::size_t origin; // the whole file's frame where the segment's audio starts
        std::size_t frames; // how much of it the segment holds
    } cases[] = {
        {"from the start", dir / "first.m4a", 0, secondOrigin},
        {"in the middle", dir / "second.m4a", secondOrigin, secondEnd - secondOrigin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = AudioFileDecoder::readAll(c.file);
        ASSERT_TRUE(decoded);
        // One lead frame, then exactly the segment's frames.
        ASSERT_EQ(decoded->size() / kChannels, kFrame + c.frames);
        // The first 100 ms after the lead frame are the tone already, as loud as in the first
        // 100 ms of a file written on its own.
        const std::size_t begin = kFrame;
        const std::size_t end = kFrame + kRate / 10;
        for (int channel = 0; channel < kChannels; ++channel) {
            const double ownRms = test::channelRms(*ownSamples, kChannels, channel, begin, end);
            EXPECT_NEAR(test::channelRms(*decoded, kChannels, channel, begin, end), ownRms, ownRms * 0.03);
            EXPECT_NEAR(test::estimatedFrequencyHz(*decoded, kChannels, channel, kRate, begin, end), 440,
                        440 * 0.01);
        }
        // After the lead frame the segment is the whole file's audio at the same place.
        float largestDifference = 0;
        // Index i in the segment is compared with i plus origin frames in the whole file, so both
        // decodings must carry the same one-frame lead.
        for (std::size_t i = kFrame * kChannels; i < decoded->size(); ++i) {
            largestDifference = std::max(largestDifference,
                                         std::abs((*decoded)[i] - (*wholeSamples)[c.origin * kChannels + i]));
        }
        EXPECT_LT(largestDifference, 1e-4F);
    }
    // The middle segment is as long as a writer of its own would have made it, within a frame
    // at each end.
    const auto secondSamples = AudioFileDecoder::readAll(dir / "second.m4a");
    ASSERT_TRUE(secondSamples);
    // A writer of its own may start and stop at different frame boundaries, so the lengths may
    // differ by up to 2048 frames.
    EXPECT_NEAR(static_cast<double>(secondSamples->size() / kChannels),
                static_cast<double>(ownSamples->size() / kChannels), 2.0 * kFrame);
}

TEST(AudioSampleBufferFileWriter, WriterThatNeverGotABufferLeavesNoFile) {
    TempDir dir;
    const auto file = dir / "chunk.m4a";
    // An older file at the path must be removed when the writer is created, not only when it
    // finishes.
    test::writeFile(file, "an old chunk from an earlier run");

    AudioSampleBufferFileWriter writer(file, "System chunk 0");
    EXPECT_FALSE(std::filesystem::exists(file)) << "the old file goes at creation";
    // A default buffer holds no audio, so it neither starts the file nor counts as a sample.
    writer.append(AudioSampleBuffer{}); // no audio at all
    EXPECT_FALSE(writer.didAppendSample());
    EXPECT_TRUE(writer.finish());
    EXPECT_TRUE(writer.finish());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A writer that never got a buffer with audio leaves no file and no error; only a file that
// cannot be made is a failure, known while recording and at the finish.
TEST(AudioSampleBufferFileWriter, AWriterWithoutAudioFinishesCleanlyUnlessItsFileCannotBeMade) {
    TempDir dir;
    const auto tone =
        buffersOf(test::sineTone(440, 0.5, 48000, 1, 0.1), 48000, 1, AudioSampleBuffer::SampleFormat::f32);
    // A buffer whose format is other cannot start the file, and it is skipped without an error.
    AudioSampleBuffer withoutFormat = tone.front();
    withoutFormat.sampleFormat = AudioSampleBuffer::SampleFormat::other;
    const struct {
        const char* name;
        std::filesystem::path path;
        std::vector<AudioSampleBuffer> buffers;
        bool fails;
    } cases[] = {
        {"no buffer", dir / "none.m4a", {}, false},
        {"only a buffer without a format", dir / "formatless.m4a", {withoutFormat, withoutFormat}, false},
        {"an unwritable path", dir / "missing" / "chunk.m4a", tone, true},
        {"a formatless buffer then an unwritable path",
         dir / "missing" / "chunk.m4a",
         {withoutFormat, tone[0]},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSampleBufferFileWriter writer(c.path, "Microphone chunk 3");
        for (const auto& buffer : c.buffers) {
            writer.append(buffer);
        }
        EXPECT_EQ(writer.failure().has_value(), c.fails);
        const auto finished = writer.finish();
        EXPECT_EQ(!finished, c.fails);
        if (!finished) {
            EXPECT_EQ(finished.error().description(), "Microphone chunk 3 writer could not start.");
        }
        // In every case no sample counts as appended, and no file is left at the path.
        EXPECT_FALSE(writer.didAppendSample());
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
}

TEST(AudioSampleBufferFileWriter, BufferWithoutFormatIsSkippedAndTheNextOneStartsTheFile) {
    TempDir dir;
    const auto file = dir / "mic.m4a";
    const auto tone = test::sineTone(440, 0.5, 48000, 1, 1.0);
    auto buffers = buffersOf(tone, 48000, 1, AudioSampleBuffer::SampleFormat::f32);

    AudioSampleBufferFileWriter writer(file, "Microphone");
    AudioSampleBuffer withoutFormat = buffers.front();
    withoutFormat.sampleFormat = AudioSampleBuffer::SampleFormat::other;
    // Its time is also cleared, so a buffer with neither format nor time must still be skipped
    // quietly.
    withoutFormat.presentationTimeSeconds.reset();
    writer.append(withoutFormat);
    EXPECT_FALSE(writer.didAppendSample());
    EXPECT_FALSE(writer.failure()) << "no error surfaces for it";
    EXPECT_FALSE(std::filesystem::exists(file));

    for (const auto& buffer : buffers) {
        writer.append(buffer);
    }
    // A later buffer in another format than the first is not mixed into the stream.
    auto otherRate = buffers.front();
    otherRate.sampleRateHz = 44100;
    writer.append(otherRate);
    ASSERT_TRUE(writer.finish());
    // The 44100 Hz buffer is left out: the stream stays at 48 kHz, and the duration stays the 100
    // buffers, 1.0 s.
    EXPECT_EQ(test::probeEntry(file, "stream=sample_rate"), "48000");
    const auto seconds = AudioFileDecoder::durationSeconds(file);
    ASSERT_TRUE(seconds);
    EXPECT_NEAR(*seconds, 1.0, 0.05);
}

TEST(AudioSampleBufferFileWriter, AnUnwritablePathFailsAtFinish) {
    TempDir dir;
    test::writeFile(dir / "plain-file", "not a folder");
    const struct {
        const char* name;
        std::filesystem::path path;
    } cases[] = {
        {"missing folder", dir / "missing" / "audio.m4a"},
        {"under a file", dir / "plain-file" / "audio.m4a"},
        {"a folder in the way", dir.path()},
    };
    const auto buffers =
        buffersOf(test::sineTone(440, 0.5, 48000, 1, 1.0), 48000, 1, AudioSampleBuffer::SampleFormat::f32);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSampleBufferFileWriter writer(c.path, "Microphone");
        for (const auto& buffer : buffers) {
            writer.append(buffer);
        }
        auto finished = writer.finish();
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().label(), "Microphone");
        // The failure stays with the writer, so a second finish reports it again instead of
        // succeeding.
        EXPECT_FALSE(writer.finish()) << "a second finish keeps the failure";
    }
}

TEST(AudioSampleBufferFileWriter, BuffersDroppedByAFullQueueBecomeSilenceSoSourcesStayAligned) {
    TempDir dir;
    // 40 s is 4000 buffers per writer, appended in a tight loop, so the writers' queues overflow.
    constexpr double kSeconds = 40; // far more than the queue holds, handed over at once
    const auto tone = test::sineTone(440, 0.5, 48000, 2, kSeconds);
    const auto stereo = buffersOf(tone, 48000, 2, AudioSampleBuffer::SampleFormat::f32);
    // The microphone gets the left channel of the same tone, so both writers get buffers of the
    // same length at the same times.
    std::vector<float> mono(tone.size() / 2);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = tone[2 * i];
    }
    const auto single = buffersOf(mono, 48000, 1, AudioSampleBuffer::SampleFormat::f32);

    AudioSampleBufferFileWriter system(dir / "system-audio.m4a", "System audio");
    AudioSampleBufferFileWriter microphone(dir / "microphone.m4a", "Microphone");
    for (std::size_t i = 0; i < stereo.size(); ++i) {
        system.append(stereo[i]);
        microphone.append(single[i]);
    }
    ASSERT_TRUE(system.finish());
    ASSERT_TRUE(microphone.finish());
    // Dropped buffers are required here, yet both files must still last about 40 s, so each
    // dropped buffer is written as silence of its own length.
    EXPECT_GT(system.droppedBufferCount() + microphone.droppedBufferCount(), 0u)
        << "the queue never overflowed; the case is not exercised";

    const auto systemSamples = AudioFileDecoder::readAll(dir / "system-audio.m4a");
    const auto microphoneSamples = AudioFileDecoder::readAll(dir / "microphone.m4a");
    ASSERT_TRUE(systemSamples);
    ASSERT_TRUE(microphoneSamples);
    // Interleaved stereo has two samples per frame, so seconds are samples / (2 * 48000).
    const double systemSeconds = static_cast<double>(systemSamples->size()) / (2 * 48000);
    const double microphoneSeconds = static_cast<double>(microphoneSamples->size()) / 48000;
    EXPECT_NEAR(systemSeconds, kSeconds, 0.05);
    EXPECT_NEAR(microphoneSeconds, kSeconds, 0.05);
    EXPECT_NEAR(systemSeconds, microphoneSeconds, 0.03);
}

TEST(AudioSampleBufferFileWriter, SecondFinishLeavesTheFinishedFileAsItIs) {
    TempDir dir;
    const auto file = dir / "audio.m4a";
    AudioSampleBufferFileWriter writer(file, "System audio");
    for (const auto& buffer :
         buffersOf(test::sineTone(440, 0.5, 48000, 2, 1.0), 48000, 2, AudioSampleBuffer::SampleFormat::f32)) {
        writer.append(buffer);
    }
    ASSERT_TRUE(writer.finish());
    const auto bytes = test::readFile(file);
    // A buffer appended after finish must not reach the file; the bytes are compared whole.
    writer.append(
        buffersOf(test::sineTone(440, 0.5, 48000, 2, 0.1), 48000, 2, AudioSampleBuffer::SampleFormat::f32)
            .front());
    EXPECT_TRUE(writer.finish());
    EXPECT_EQ(test::readFile(file), bytes);
}

// pid is the helper's process id, and output is the read end of the pipe that carries the helper's
// stdout.
struct Child {
    pid_t pid = -1;
    int output = -1;
};

Child spawnHelper(const std::vector<std::string>& arguments) {
    int ends[2];
    // O_CLOEXEC keeps both pipe ends out of the helper; dup2 gives it only stdout, whose copy does
    // not keep that flag.
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    Child child;
    // posix_spawn does not search PATH, so argv[0] must be a path to the helper.
    EXPECT_EQ(::posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    child.output = ends[0];
    return child;
}

// Reads the child's lines until one says at least `seconds` were appended; returns that figure.
double waitUntilAppended(int output, double seconds) {
    std::string pending;
    char chunk[256];
    double appended = 0;
    while (appended < seconds) {
        // A return of 0 or less means the helper closed its stdout or the read failed, and the
        // last figure seen is returned.
        const ssize_t count = ::read(output, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        pending.append(chunk, static_cast<std::size_t>(count));
        std::size_t newline;
        // Only complete lines are parsed; a partial line stays in pending until the rest of it
        // arrives.
        while ((newline = pending.find('\n')) != std::string::npos) {
            double value = 0;
            // Lines that do not start with "appended" and a number are skipped, and a later figure
            // replaces an earlier one.
            if (std::sscanf(pending.c_str(), "appended %lf", &value) == 1) {
                appended = value;
            }
            pending.erase(0, newline + 1);
        }
    }
    return appended;
}

TEST(AudioSampleBufferFileWriter, FileOfAKilledWriterPlaysUpToItsLastFragment) {
    TempDir dir;
    const auto file = dir / "audio.m4a";
    Child child = spawnHelper({VZ_AUDIO_WRITER_HELPER, "tone", file.string(), "60"});
    // The helper is killed only after it reports at least 4.5 s, so the file must have had time to
    // receive audio.
    const double appended = waitUntilAppended(child.output, 4.5);
    ASSERT_GE(appended, 4.5);
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ::close(child.output);
    ASSERT_TRUE(WIFSIGNALED(status));

    // ffmpeg itself plays what is there.
    const auto ffmpegOutput = test::runProgram(
        {"ffmpeg", "-v", "quiet", "-i", file.string(), "-f", "f32le", "-ac", "2", "-ar", "48000", "-"});
    const double ffmpegSeconds =
        static_cast<double>(ffmpegOutput.stdout.size()) / (2 * sizeof(float) * 48000);
    EXPECT_GE(ffmpegSeconds, appended - 1) << "appended " << appended;

    // So does our decoder, and what it gives is the tone.
    const auto decoded = AudioFileDecoder::readAll(file);
    ASSERT_TRUE(decoded) << decoded.error().description();
    const double seconds = static_cast<double>(decoded->size()) / (2 * 48000);
    EXPECT_GE(seconds, appended - 1) << "appended " << appended;
    // Frames 24000 to 72000 are 0.5 s to 1.5 s, well inside the audio that was written.
    EXPECT_NEAR(test::channelRms(*decoded, 2, 0, 24000, 72000), 0.5 / std::sqrt(2.0),
                0.5 / std::sqrt(2.0) * 0.03);
}

TEST(AudioSampleBufferFileWriter, AWriterKilledInItsFirstSecondLeavesNoFileWithoutAudio) {
    // Kills at 0.1, 0.3 and 0.7 s reach the writer at different points in its first second.
    for (const double killAfter : {0.1, 0.3, 0.7}) {
        SCOPED_TRACE(killAfter);
        TempDir dir;
        const auto file = dir / "chunk.m4a";
        Child child = spawnHelper({VZ_AUDIO_WRITER_HELPER, "tone", file.string(), "60"});
        const double appended = waitUntilAppended(child.output, killAfter);
        ASSERT_GE(appended, killAfter);
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ::close(child.output);
        // Either nothing is there yet, or a file that plays.
        if (std::filesystem::exists(file)) {
            const auto decoded = AudioFileDecoder::readAll(file);
            ASSERT_TRUE(decoded) << decoded.error().description();
            EXPECT_GT(decoded->size(), 0u);
        }
    }
}

TEST(AudioSampleBufferFileWriter, WriteFailureReachesFinishWithTheLabelAndTheSystemsSentence) {
    TempDir dir;
    const auto file = dir / "chunk.m4a";
    Child child = spawnHelper({VZ_AUDIO_WRITER_HELPER, "limited", file.string(), "40000"});
    std::string output;
    char chunk[512];
    ssize_t count = 0;
    // The output is read to its end before waitpid, so the helper never blocks on a full pipe
    // while the test waits for it to exit.
    while ((count = ::read(child.output, chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(child.output);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The helper must exit normally with status 3, not be killed by the size limit's signal.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // Both calls report the same failure; the second one does no harm.
    EXPECT_EQ(output,
              "System chunk 4 writer failed: File too large\nSystem chunk 4 writer failed: File too large\n");
    // What reached the disk before the limit still plays.
    EXPECT_TRUE(AudioFileDecoder::durationSeconds(file).has_value());
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
