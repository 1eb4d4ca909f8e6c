/*
 * Checks the audio tool against a scripted process runner that records each call and returns a
 * chosen reply, so no ffmpeg runs. The tests pin down the exact conversion and mix command lines,
 * the 1800 s limit, and the environment built from PATH, TMPDIR, LANG and LC_ALL. They also check
 * how a failed run's output becomes a recording-failed message and that runner errors come back
 * unchanged. mixCapturedAudio must issue a mix call and then a conversion call, or no call at all
 * when no source file exists.
 */
#include "media/ffmpeg/FFmpegAudioTool.h"

#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedProcessRunner.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::ScriptedProcessRunner;
using Arguments = std::vector<std::string>;

// These are the default search folders, with /usr/bin (the folder of /usr/bin/ffmpeg) moved to the
// front and not repeated later; compare the order in the bare-name case.
constexpr const char* kDebianPath = "/usr/bin:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin";

// Every call succeeds with exit 0, and the tool is pinned to /usr/bin/ffmpeg, so the expected
// command and PATH are fixed.
struct Fixture {
    std::shared_ptr<ScriptedProcessRunner> runner =
        std::make_shared<ScriptedProcessRunner>([](const auto&) { return ScriptedProcessRunner::exits(0); });
    FFmpegAudioTool tool{runner, std::filesystem::path("/usr/bin/ffmpeg")};
};

TEST(FFmpegAudioTool, ConversionRunsTheFixedCommandWithinTheTimeLimit) {
    Fixture f;
    ASSERT_TRUE(f.tool.normalizeAudio("/rec/audio one.m4a", std::filesystem::path("/rec/audio-16k.wav")));
    const auto calls = f.runner->calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].executable, "/usr/bin/ffmpeg");
    // -y lets ffmpeg overwrite, -vn drops video, and -ac 1 with -ar 16000 makes 16 kHz mono; the
    // input path with a space stays a single argument.
    EXPECT_EQ(calls[0].arguments, (Arguments{"-y", "-i", "/rec/audio one.m4a", "-vn", "-ac", "1", "-ar",
                                             "16000", "/rec/audio-16k.wav"}));
    EXPECT_EQ(calls[0].input, std::nullopt);
    EXPECT_EQ(calls[0].workingDirectory, std::nullopt);
    EXPECT_EQ(calls[0].timeoutSeconds, 1800);
    ASSERT_TRUE(calls[0].environment);
    EXPECT_EQ(calls[0].environment->at("PATH"), kDebianPath);

    // Without an output there is nothing to do.
    ASSERT_TRUE(f.tool.normalizeAudio("/rec/audio.m4a", std::nullopt));
    EXPECT_EQ(f.runner->calls().size(), 1U);
}

// LANG and LC_ALL are passed only when set and not empty, and TMPDIR only when set. For
// /home/me/bin/ffmpeg that folder leads, and the remaining folders keep the default order.
TEST(FFmpegAudioTool, EnvironmentHoldsOnlyPathAndTheSetLocaleAndTemporaryFolder) {
    const struct {
        const char* name;
        std::filesystem::path executable;
        std::optional<std::string> tmpdir, lang, lcAll;
        ProcessEnvironment expected;
    } cases[] = {
        {"Debian's ffmpeg, nothing set",
         "/usr/bin/ffmpeg",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"PATH", kDebianPath}}},
        {"empty LANG is left out",
         "/usr/bin/ffmpeg",
         "/run/user/1000",
         "",
         "de_DE.UTF-8",
         {{"PATH", kDebianPath}, {"TMPDIR", "/run/user/1000"}, {"LC_ALL", "de_DE.UTF-8"}}},
        {"own folder first",
         "/home/me/bin/ffmpeg",
         std::nullopt,
         "pt_BR.UTF-8",
         std::nullopt,
         {{"PATH", "/home/me/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
          {"LANG", "pt_BR.UTF-8"}}},
        {"a bare name has no folder",
         "ffmpeg",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         {{"PATH", "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"}}},
    };
    // HOME is set here yet appears in no expected environment, so the tool must drop it.
    test::ScopedEnvironmentVariable home("HOME", "/home/me");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's values hold only for this iteration, so one case's settings cannot leak into
        // the next.
        test::ScopedEnvironmentVariable tmpdir("TMPDIR", c.tmpdir);
        test::ScopedEnvironmentVariable lang("LANG", c.lang);
        test::ScopedEnvironmentVariable lcAll("LC_ALL", c.lcAll);
        EXPECT_EQ(FFmpegAudioTool::ffmpegEnvironment(c.executable), c.expected);
    }
}

// Files that are named but do not exist count as absent. A missing system file leaves the
// microphone alone, and a missing microphone leaves system audio alone.
TEST(FFmpegAudioTool, MixingPicksTheCommandFromTheSourcesThatExist) {
    test::TempDir dir;
    const auto system = dir / "system.m4a";
    const auto microphone = dir / "microphone.m4a";
    const auto missing = dir / "missing.m4a";
    test::writeFile(system, "s");
    test::writeFile(microphone, "m");
    const auto audio = dir / "audio.m4a";
    const auto normalized = dir / "audio-16k.wav";
    // Whatever the sources, the second call converts the mixed AAC into the 16 kHz mono WAV, using
    // the same arguments as normalizeAudio.
    const Arguments convert = {"-y",  "-i",    audio.string(),     "-vn", "-ac", "1",
                               "-ar", "16000", normalized.string()};

    const struct {
        const char* name;
        std::optional<std::filesystem::path> system, microphone;
        Arguments expected;
    } cases[] = {
        {"microphone only",
         std::nullopt,
         microphone,
         {"-y", "-i", microphone.string(), "-vn", "-acodec", "aac", audio.string()}},
        {"system file never written",
         missing,
         microphone,
         {"-y", "-i", microphone.string(), "-vn", "-acodec", "aac", audio.string()}},
        {"system only",
         system,
         missing,
         {"-y", "-i", system.string(), "-vn", "-acodec", "aac", audio.string()}},
        {"both, system first",
         system,
         microphone,
         {"-y", "-i", system.string(), "-i", microphone.string(), "-filter_complex",
          "[0:a][1:a]amix=inputs=2:duration=longest:dropout_transition=0[a]", "-map", "[a]", "-acodec", "aac",
          audio.string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        ASSERT_TRUE(f.tool.mixCapturedAudio(c.system, c.microphone, audio, normalized));
        const auto calls = f.runner->calls();
        ASSERT_EQ(calls.size(), 2U);
        // With both sources, the mix has two inputs, system as 0 and microphone as 1. amix with
        // duration=longest makes the result last as long as the longer source.
        EXPECT_EQ(calls[0].arguments, c.expected);
        EXPECT_EQ(calls[1].arguments, convert);
    }

    Fixture f;
    // A missing system file and no microphone leave no source at all, so the tool fails before
    // calling the runner.
    const auto nothing = f.tool.mixCapturedAudio(missing, std::nullopt, audio, normalized);
    ASSERT_FALSE(nothing);
    ASSERT_TRUE(nothing.error().captureError());
    EXPECT_EQ(*nothing.error().captureError(),
              AudioCaptureError::recordingFailed("No microphone or system audio samples were captured."));
    EXPECT_TRUE(f.runner->calls().empty());
}

// Standard error is preferred, with its lines joined by a space. Standard output is used only when
// standard error is empty, and blank output gives the fallback. A 500-character output is cut to
// 237 characters plus "...", 240 in all.
TEST(FFmpegAudioTool, FailedRunsReportWhatFFmpegSaidOrTheFallback) {
    const struct {
        const char* name;
        ScriptedProcessRunner::Reply reply;
        std::string expected;
    } cases[] = {
        {"standard error wins",
         ScriptedProcessRunner::exits(1, "progress", "Invalid data found\nwhen processing input"),
         "Invalid data found when processing input"},
        {"standard output when standard error is empty",
         ScriptedProcessRunner::exits(8, "Conversion failed!", ""), "Conversion failed!"},
        {"nothing printed", ScriptedProcessRunner::exits(1), "ffmpeg exited without usable diagnostics."},
        {"only white space", ScriptedProcessRunner::exits(1, "", " \n\t\n"),
         "ffmpeg exited without usable diagnostics."},
        {"long output is cut", ScriptedProcessRunner::exits(1, "", std::string(500, 'x')),
         std::string(237, 'x') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = std::make_shared<ScriptedProcessRunner>([&](const auto&) { return c.reply; });
        FFmpegAudioTool tool(runner, std::filesystem::path("/usr/bin/ffmpeg"));
        test::TempDir dir;
        // The microphone file must exist, or the tool would fail before running anything.
        test::writeFile(dir / "mic.m4a", "m");
        const auto mixed =
            tool.mixCapturedAudio(std::nullopt, dir / "mic.m4a", dir / "audio.m4a", dir / "out.wav");
        ASSERT_FALSE(mixed);
        ASSERT_TRUE(mixed.error().captureError());
        EXPECT_EQ(*mixed.error().captureError(), AudioCaptureError::recordingFailed(c.expected));
        EXPECT_EQ(runner->calls().size(), 1U) << "no conversion after a failed mix";
    }
}

TEST(FFmpegAudioTool, RunnerErrorsPassThroughUnchanged) {
    // A launch failure, an 1800 s time-out and a cancellation each come back with the same kind
    // and description the runner gave.
    const ProcessRunnerError errors[] = {ProcessRunnerError::launchFailed("No such file or directory"),
                                         ProcessRunnerError::timedOut(1800), ProcessRunnerError::cancelled()};
    for (const auto& error : errors) {
        auto runner = std::make_shared<ScriptedProcessRunner>(
            [&](const auto&) -> ScriptedProcessRunner::Reply { return std::unexpected(error); });
        FFmpegAudioTool tool(runner, std::filesystem::path("/nowhere/ffmpeg"));
        const auto converted = tool.normalizeAudio("/rec/a.m4a", std::filesystem::path("/rec/a.wav"));
        ASSERT_FALSE(converted);
        ASSERT_TRUE(converted.error().runnerError());
        EXPECT_EQ(converted.error().runnerError()->kind(), error.kind());
        EXPECT_EQ(converted.error().description(), error.description());
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
