/*
 * Checks FileHandleReader::readBounded on a pipe that a second thread feeds. For each row, a
 * writer pushes a known byte pattern and then closes its end, while readBounded reads the other
 * end up to a limit. The result must hold exactly the first kept bytes. truncated must be set only
 * when more bytes followed the limit, and zero or negative limits keep nothing. The writer loops
 * until every byte is accepted, so writer.get() returns only if the reader drained the stream to
 * its end.
 */
#include "core/process/FileHandleReader.h"

#include "core/base/ScopedFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

struct TestPipe {
    ScopedFd readEnd;
    ScopedFd writeEnd;
};

TestPipe makeTestPipe() {
    int fds[2] = {-1, -1};
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {ScopedFd(fds[0]), ScopedFd(fds[1])};
}

TEST(FileHandleReader, KeepsThePrefixUpToTheLimitAndReadsToTheEnd) {
    const struct {
        const char* label;
        std::size_t bytes;
        std::int64_t limit;
        std::size_t kept;
        bool truncated;
    } cases[] = {
        {"nothing", 0, 10, 0, false},
        {"below the limit", 9, 10, 9, false},
        {"exactly the limit", 10, 10, 10, false},
        {"one over", 11, 10, 10, true},
        // Larger than one read and than the pipe: the cut falls inside a later read.
        {"many reads", 1000000, 100000, 100000, true},
        {"cut on a read boundary", 2 * FileHandleReader::kReadSize, FileHandleReader::kReadSize,
         FileHandleReader::kReadSize, true},
        {"zero limit keeps nothing", 5, 0, 0, true},
        {"negative limit keeps nothing", 5, -1, 0, true},
        {"zero limit, empty stream", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        TestPipe pipe = makeTestPipe();
        // Bytes cycle through 'a' to 'z', so byte 27 is 'b'; a prefix taken from the wrong offset
        // would not compare equal.
        std::string bytes(c.bytes, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>('a' + i % 26);
        }
        auto writer = std::async(std::launch::async, [&] {
            std::size_t written = 0;
            while (written < bytes.size()) {
                const ssize_t count =
                    ::write(pipe.writeEnd.get(), bytes.data() + written, bytes.size() - written);
                ASSERT_GT(count, 0);
                written += static_cast<std::size_t>(count);
            }
            // Closing the write end is what gives readBounded its end of file.
            pipe.writeEnd.reset();
        });
        const BoundedOutput output = FileHandleReader::readBounded(pipe.readEnd.get(), c.limit);
        writer.get();
        EXPECT_EQ(output.data.size(), c.kept) << c.label;
        EXPECT_TRUE(output.data == bytes.substr(0, c.kept)) << c.label;
        EXPECT_EQ(output.truncated, c.truncated) << c.label;
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
