/*
 * Writes small audio fixtures into a temporary folder and checks that
 * AudioWaveformAnalyzer().levels turns each one into the asked-for number of bars, each bar within
 * 1e-3. Files with no sound, no frames or no content give a flat line of 0.04, one bar long when
 * zero bars are asked. Files with sound put each bucket's RMS over the loudest bucket's RMS,
 * scaled to 0.88, with a floor of 0.045 and 0.045 padding after the last bucket read. A file that
 * cannot be opened must fail with openFailed.
 */
#include "media/levels/AudioWaveformAnalyzer.h"

#include "support/AudioFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::TempDir;

std::vector<double> repeated(std::size_t count, double value) {
    return std::vector<double>(count, value);
}

// Takes the first vector by value, so appending never changes the caller's copy.
std::vector<double> joined(std::vector<double> first, const std::vector<double>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(AudioWaveformAnalyzer, LevelsOfSmallFiles) {
    TempDir dir;
    // Ten single-frame buckets: each level is the frame's magnitude over the loudest one.
    const std::vector<float> tenFrames = {0.1F, -0.2F, 0.4F, 0.0F, 0.8F, -0.8F, 0.02F, 0.3F, -0.6F, 0.05F};
    std::vector<double> tenLevels;
    for (const float frame : tenFrames) {
        // For example, 0.4 gives 0.4 / 0.8 * 0.88 = 0.44, while 0.02 gives 0.022 and is raised to
        // the 0.045 floor.
        tenLevels.push_back(std::max(0.045, std::abs(frame) / 0.8 * 0.88));
    }
    // 9600 frames into 96 buckets of 100: only bucket 5 has sound.
    std::vector<float> oneLoud(9600, 0.0F);
    for (std::size_t i = 500; i < 600; ++i) {
        // Alternating ±0.7 has an RMS of 0.7, which makes it the loudest bucket, so bar 5 expects
        // the full 0.88.
        oneLoud[i] = (i % 2 == 0) ? 0.7F : -0.7F;
    }
    // 1000 frames ask for buckets of 11: only 91 are read, then five bars of padding.
    const std::vector<float> thousandFrames(1000, 0.5F);
    // Stereo: a bucket's RMS runs over both channels, so one silent channel halves its power.
    std::vector<float> stereo;
    for (int i = 0; i < 100; ++i) {
        stereo.insert(stereo.end(), {0.6F, 0.0F});
    }
    for (int i = 0; i < 100; ++i) {
        stereo.insert(stereo.end(), {0.3F, 0.3F});
    }

    test::writeFile(dir / "empty.m4a", "");
    test::writeWav(dir / "header-only.wav", {}, 48000, 2);
    test::writeWav(dir / "silent.wav", std::vector<float>(48000, 0.0F), 48000, 1);
    test::writeWav(dir / "ten.wav", tenFrames, 16000, 1);
    test::writeWav(dir / "one-loud.wav", oneLoud, 8000, 1);
    test::writeWav(dir / "thousand.wav", thousandFrames, 8000, 1, test::WavSampleFormat::f32);
    test::writeWav(dir / "stereo.wav", stereo, 8000, 2, test::WavSampleFormat::f32);

    std::vector<double> oneLoudLevels = repeated(96, 0.045);
    oneLoudLevels[5] = 0.88;
    // The first stereo bucket holds 100 frames of (0.6, 0), an RMS of sqrt(0.36 / 2) ≈ 0.424, and
    // is the louder bucket. The second bucket, all 0.3, gives 0.3 / 0.424 * 0.88 ≈ 0.622.
    const double stereoFirst = std::sqrt(0.36 / 2);

    const struct {
        const char* name;
        const char* file;
        int targetCount;
        std::vector<double> expected;
    } cases[] = {
        {"empty file", "empty.m4a", 96, repeated(96, 0.04)},
        {"no frames", "header-only.wav", 96, repeated(96, 0.04)},
        {"all silent", "silent.wav", 96, repeated(96, 0.04)},
        {"no frames and no bars asked", "header-only.wav", 0, repeated(1, 0.04)},
        {"sound but no bars asked", "ten.wav", 0, repeated(1, 0.04)},
        {"ten frames", "ten.wav", 96, joined(tenLevels, repeated(86, 0.045))},
        {"one loud bucket", "one-loud.wav", 96, oneLoudLevels},
        {"rounded-up bucket size", "thousand.wav", 96, joined(repeated(91, 0.88), repeated(5, 0.045))},
        {"both channels count", "stereo.wav", 2, {0.88, 0.3 / stereoFirst * 0.88}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto levels = AudioWaveformAnalyzer().levels(dir / c.file, c.targetCount);
        ASSERT_TRUE(levels) << levels.error().description();
        // A wrong bar count stops the case before the loop can index past the shorter list.
        ASSERT_EQ(levels->size(), c.expected.size());
        for (std::size_t i = 0; i < levels->size(); ++i) {
            // 16-bit fixtures round each sample, so allow a hair of difference.
            EXPECT_NEAR((*levels)[i], c.expected[i], 1e-3) << "bar " << i;
        }
    }
}

TEST(AudioWaveformAnalyzer, UnreadableFileIsAnErrorNotAFlatLine) {
    TempDir dir;
    test::writeFile(dir / "notes.m4a", "not audio at all, just some words");
    // A missing path and a file of plain text must both fail with openFailed, so callers can tell
    // them apart from a silent recording.
    for (const char* name : {"missing.m4a", "notes.m4a"}) {
        const auto levels = AudioWaveformAnalyzer().levels(dir / name, 96);
        ASSERT_FALSE(levels) << name;
        EXPECT_EQ(levels.error().kind(), AudioDecodeError::Case::openFailed) << name;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
