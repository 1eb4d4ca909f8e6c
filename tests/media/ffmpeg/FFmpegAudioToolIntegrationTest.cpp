/*
 * Runs the audio tool against a real ffmpeg and against shell scripts standing in for it. Real
 * runs mix AAC tone captures of different lengths and check the codec, the length, the 16 kHz mono
 * output, the content of the mix, and mode 0600 on the outputs under a 022 mask. Script runs check
 * how failures are reported, that no output file remains after a failure, the environment and
 * arguments the tool passes, and that a missing override becomes the runner's launch error.
 */
#include "media/ffmpeg/FFmpegAudioTool.h"

#include "core/process/SystemProcessRunner.h"
#include "platform/av/AudioFileDecoder.h"
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "support/AudioFixtures.h"
#include "support/TempDir.h"
#include "support/ToneCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::TempDir;

// An AAC capture file of `seconds` of a tone, written the way the capture writes them.
void writeCapture(const std::filesystem::path& file, double seconds, double frequencyHz) {
    ASSERT_TRUE(test::writeToneCapture(file, seconds, frequencyHz));
}

// Gives the duration in seconds probed from the file's format, or -1 when probing returns nothing.
// A -1 cannot pass any of the 0.1 s tolerance checks.
double probedSeconds(const std::filesystem::path& file) {
    const auto value = test::probeEntry(file, "format=duration");
    return value ? std::stod(*value) : -1;
}

TEST(FFmpegAudioTool, RealFFmpegConvertsAndMixes) {
    // The test fails rather than being skipped when no ffmpeg can be found.
    ASSERT_TRUE(FFmpegAudioTool::findExecutable()) << "ffmpeg is installed by scripts/install-deps.sh";
    TempDir dir;
    const auto system = dir / "system.m4a";
    const auto microphone = dir / "microphone.m4a";
    writeCapture(system, 2.0, 440);
    writeCapture(microphone, 3.5, 660);
    const FFmpegAudioTool tool(std::make_shared<SystemProcessRunner>());

    const struct {
        const char* name;
        std::optional<std::filesystem::path> system, microphone;
        double expectedSeconds;
    } cases[] = {
        {"one source", std::nullopt, microphone, 3.5},
        {"two sources of different lengths last as long as the longer", system, microphone, 3.5},
        {"system audio alone", system, std::nullopt, 2.0},
    };
    // Every case writes to the same two output paths, so each case overwrites the files of the one
    // before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto audio = dir / "audio.m4a";
        const auto normalized = dir / "audio-16k.wav";
        const auto mixed = tool.mixCapturedAudio(c.system, c.microphone, audio, normalized);
        ASSERT_TRUE(mixed) << mixed.error().description();
        EXPECT_EQ(test::probeEntry(audio, "stream=codec_name"), "aac");
        EXPECT_NEAR(probedSeconds(audio), c.expectedSeconds, 0.1);
        EXPECT_EQ(test::probeEntry(normalized, "stream=sample_rate"), "16000");
        EXPECT_EQ(test::probeEntry(normalized, "stream=channels"), "1");
        // The decoder reads the WAV length instead of probing it, so both tools must agree to
        // within 0.1 s.
        const auto seconds = AudioFileDecoder::durationSeconds(normalized);
        ASSERT_TRUE(seconds);
        EXPECT_NEAR(*seconds, c.expectedSeconds, 0.1);
    }

    // In the mix both tones are there while both play, the longer one alone afterwards.
    const auto mixedSamples = AudioFileDecoder::readAll(dir / "audio-16k.wav");
    ASSERT_TRUE(mixedSamples);
    ASSERT_TRUE(tool.mixCapturedAudio(system, microphone, dir / "both.m4a", dir / "both-16k.wav"));
    const auto both = AudioFileDecoder::readAll(dir / "both-16k.wav");
    ASSERT_TRUE(both);
    // At 16000 samples a second, samples 4000 to 28000 cover 0.25 s to 1.75 s. Both the 2.0 s and
    // the 3.5 s tones play during that span, so the mix must carry real signal there.
    EXPECT_GT(test::channelRms(*both, 1, 0, 4000, 28000), 0.05);
    // Samples 36000 to 52000 cover 2.25 s to 3.25 s, after the 2.0 s system tone has ended. Only
    // the 660 Hz microphone tone should be found there, within 7 Hz.
    EXPECT_NEAR(test::estimatedFrequencyHz(*both, 1, 0, 16000, 36000, 52000), 660, 7);
}

// Writes an executable shell script standing in for ffmpeg.
std::filesystem::path fakeFFmpeg(const TempDir& dir, const std::string& body) {
    // The script sits in its own bin folder, and the tool puts that folder first on the PATH it
    // hands to ffmpeg.
    const auto path = dir / "bin" / "ffmpeg";
    test::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// Each script fails in a different way. Standard error is preferred over standard output, so the
// 'frame=0' line is ignored; standard output is used when it is all there is; and a silent exit 69
// gives the fixed fallback text.
TEST(FFmpegAudioTool, FakeFFmpegFailures) {
    const struct {
        const char* name;
        std::string script;
        std::string expected;
    } cases[] = {
        {"diagnostic on standard error", "echo 'Unknown encoder' >&2\necho 'frame=0' \nexit 1\n",
         "Unknown encoder"},
        {"only standard output", "echo 'Conversion failed!'\nexit 1\n", "Conversion failed!"},
        {"silent failure", "exit 69\n", "ffmpeg exited without usable diagnostics."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const FFmpegAudioTool tool(std::make_shared<SystemProcessRunner>(), fakeFFmpeg(dir, c.script));
        const auto converted = tool.normalizeAudio(dir / "in.m4a", dir / "out.wav");
        ASSERT_FALSE(converted);
        ASSERT_TRUE(converted.error().captureError()) << converted.error().description();
        EXPECT_EQ(*converted.error().captureError(), AudioCaptureError::recordingFailed(c.expected));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.wav")) << "no empty output is left behind";
    }
}

// ffmpeg itself would make its outputs readable by everyone under the usual mask; they hold a
// meeting, so they are the owner's alone, new or left by an earlier run.
TEST(FFmpegAudioTool, OutputsAreTheOwnersAloneUnderTheUsualMask) {
    // Under this mask, files created the default way would get mode 0644.
    const mode_t oldMask = ::umask(022);
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    TempDir dir;
    const auto microphone = dir / "microphone.m4a";
    writeCapture(microphone, 1.0, 440);
    const FFmpegAudioTool tool(std::make_shared<SystemProcessRunner>());
    // The second pass finds the first pass's files already in place, so it covers replacing
    // existing outputs.
    for (const bool earlierRun : {false, true}) {
        SCOPED_TRACE(earlierRun ? "replacing the files of an earlier run open to others" : "new files");
        const auto audio = dir / "audio.m4a";
        const auto normalized = dir / "audio-16k.wav";
        // Opening the files to group and others imitates files left by an earlier run, which the
        // tool must narrow back to 0600.
        if (earlierRun) {
            ::chmod(audio.c_str(), 0644);
            ::chmod(normalized.c_str(), 0644);
        }
        ASSERT_TRUE(tool.mixCapturedAudio(std::nullopt, microphone, audio, normalized));
        EXPECT_EQ(modeOf(audio), 0600u);
        EXPECT_EQ(modeOf(normalized), 0600u);
        EXPECT_NEAR(probedSeconds(audio), 1.0, 0.1) << "ffmpeg wrote into the file made for it";
    }
    ::umask(oldMask);
}

TEST(FFmpegAudioTool, FakeFFmpegSeesOnlyTheMinimalEnvironmentAndItsArguments) {
    TempDir dir;
    const auto report = dir / "report.txt";
    // The script records its sorted environment and then each argument on its own line, so the
    // report shows exactly what was passed.
    const auto ffmpeg = fakeFFmpeg(dir, "env | sort > '" + report.string() + "'\nprintf '%s\\n' \"$@\" >> '" +
                                            report.string() + "'\n");
    const FFmpegAudioTool tool(std::make_shared<SystemProcessRunner>(), ffmpeg);
    ASSERT_TRUE(tool.normalizeAudio(dir / "a b.m4a", dir / "a b.wav"));
    const std::string text = test::readFile(report);
    // The fake's own folder comes first on PATH, followed by the fixed search folders.
    EXPECT_NE(text.find("PATH=" + ffmpeg.parent_path().string() + ":/opt/homebrew/bin:"), std::string::npos)
        << text;
    // HOME must not reach ffmpeg.
    EXPECT_EQ(text.find("HOME="), std::string::npos) << text;
    // Paths with spaces arrive as single arguments: no shell in between.
    EXPECT_NE(text.find("\n-i\n" + (dir / "a b.m4a").string() + "\n-vn\n-ac\n1\n-ar\n16000\n" +
                        (dir / "a b.wav").string() + "\n"),
              std::string::npos)
        << text;
}

// A path that cannot be launched surfaces as the runner's launchFailed error, not as a recording
// failure.
TEST(FFmpegAudioTool, OverrideThatDoesNotExistIsTheRunnersLaunchError) {
    const FFmpegAudioTool tool(std::make_shared<SystemProcessRunner>(),
                               std::filesystem::path("/nonexistent/ffmpeg"));
    const auto converted =
        tool.normalizeAudio("/nonexistent/in.m4a", std::filesystem::path("/nonexistent/out.wav"));
    ASSERT_FALSE(converted);
    ASSERT_TRUE(converted.error().runnerError()) << converted.error().description();
    EXPECT_EQ(converted.error().runnerError()->kind(), ProcessRunnerError::Case::launchFailed);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
