/*
 * Tests a collector of recorded audio chunks keyed by index. An upsert with an index already held
 * replaces that chunk, and all() returns the chunks ordered by index whatever the insertion order,
 * including while eight threads upsert and read at once.
 */
#include "media/capture/RecordedChunkCollector.h"

#include <gtest/gtest.h>

#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Builds a chunk whose fields all follow from its arguments, so equal arguments give equal chunks;
// for example, index 2 starts at 2 × 600 = 1200 and points at chunk-2.m4a.
RecordedAudioChunk chunk(std::int64_t index, double duration) {
    RecordedAudioChunk value;
    value.index = index;
    value.startOffset = static_cast<double>(index) * 600;
    value.duration = duration;
    value.mixedAudioURL = "/library/Chunks/chunk-" + std::to_string(index) + ".m4a";
    return value;
}

TEST(RecordedChunkCollector, UpsertReplacesBySameIndexAndAllSortsByIndex) {
    RecordedChunkCollector collector;
    EXPECT_TRUE(collector.all().empty());

    collector.upsert(chunk(2, 600));
    collector.upsert(chunk(0, 600));
    auto replacement = chunk(2, 312.5);
    replacement.normalizedAudioURL = "/library/Chunks/chunk-2-16k.wav";
    // Index 2 is already held, so the size stays 2 and this value wins, with its shorter duration
    // and its normalized URL.
    collector.upsert(replacement);

    const auto all = collector.all();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0], chunk(0, 600));
    EXPECT_EQ(all[1], replacement);
    // Reading does not reorder what is held: a later upsert of index 0 still replaces in place.
    collector.upsert(chunk(0, 10));
    EXPECT_EQ(collector.all()[0].duration, 10);
}

TEST(RecordedChunkCollector, ConcurrentUpsertsAreAllKept) {
    RecordedChunkCollector collector;
    {
        // The jthreads join when this block closes, so every upsert has finished before the final
        // read. Indices 0 to 399 are all distinct, so all 400 chunks must survive.
        std::vector<std::jthread> workers;
        for (int worker = 0; worker < 8; ++worker) {
            workers.emplace_back([&collector, worker] {
                for (int i = 0; i < 50; ++i) {
                    collector.upsert(chunk(worker * 50 + i, 600));
                    (void)collector.all();
                }
            });
        }
    }
    const auto all = collector.all();
    ASSERT_EQ(all.size(), 400U);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].index, static_cast<std::int64_t>(i));
    }
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
