/*
 * Checks that each AudioFileWriterError kind builds its description from the writer's label, and
 * that writerFailed appends the detail after a colon.
 */
#include "platform/av/AudioFileWriterError.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

TEST(AudioFileWriterError, EveryTextStartsWithTheWritersLabel) {
    using Case = AudioFileWriterError::Case;
    const struct {
        Case kind;
        const char* label;
        const char* detail;
        const char* expected;
    } cases[] = {
        {Case::missingAudioFormat, "System audio", "",
         "System audio stream did not include an audio format."},
        {Case::couldNotAddInput, "Microphone", "", "Microphone writer could not add an audio input."},
        {Case::couldNotStart, "System chunk 3", "", "System chunk 3 writer could not start."},
        {Case::writerFailed, "Microphone chunk 12", "No space left on device",
         "Microphone chunk 12 writer failed: No space left on device"},
    };
    // The detail is empty for every kind except writerFailed, whose text must end with it.
    for (const auto& c : cases) {
        EXPECT_EQ(AudioFileWriterError(c.kind, c.label, c.detail).description(), c.expected);
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
