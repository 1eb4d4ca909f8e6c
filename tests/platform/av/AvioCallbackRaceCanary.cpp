// Built and run in the thread-sanitizer build only, where CTest expects it to be reported (see
// tests/platform/av/CMakeLists.txt). It shows that a race of the program's own kind is still found
// with the suppressions in place on FFmpeg's path, where the program's code runs under FFmpeg's: a
// worker flushes an output context whose writes go to a callback, as the recording writer's
// encoding thread does, and the callback reads a value that the test's thread wrote with no lock
// after starting the worker. Starting the worker orders what came before it, not what comes after,
// so the write and the read are a race and the sanitizer must say so. FFmpeg's frame is on the read's
// stack, so a suppression that matches FFmpeg's calls of the program's callbacks hides it and the
// canary fails.
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

constexpr int kBufferBytes = 4096;

struct Shared {
    // Deliberately neither locked nor atomic, and on the heap on its own (see tests/app/base/RaceCanary.cpp).
    std::unique_ptr<int> value = std::make_unique<int>(0);
    // Tells the callback that the write is done without ordering it: the sanitizer takes a relaxed
    // atomic for no hand-off at all. The callback waits for it so that its read is the second access,
    // the one whose whole stack, FFmpeg's frame with it, the report shows.
    std::atomic<bool> written = false;
    int seen = -1;
};

int onWrite(void* opaque, std::uint8_t*, int size) {
    auto& shared = *static_cast<Shared*>(opaque);
    while (!shared.written.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
    }
    shared.seen = *shared.value; // nothing orders the write and this read
    return size;
}

TEST(AvioCallbackRaceCanary, AValueWrittenBesideAFlushAndReadInTheWriteCallbackIsReported) {
    Shared shared;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    ASSERT_NE(buffer, nullptr);
    AVIOContext* context = avio_alloc_context(buffer, kBufferBytes, 1, &shared, nullptr, &onWrite, nullptr);
    ASSERT_NE(context, nullptr);
    {
        std::jthread worker([context] {
            const std::uint8_t byte = 0;
            avio_write(context, &byte, 1);
            avio_flush(context);
        });
        *shared.value = 1;
        shared.written.store(true, std::memory_order_relaxed);
    }
    EXPECT_EQ(shared.seen, 1);
    EXPECT_EQ(context->error, 0);
    av_freep(&context->buffer);
    avio_context_free(&context);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
