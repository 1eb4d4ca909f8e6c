#include "media/speech/ReusingSpeechEngineProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <thread>

namespace vz {
namespace {

struct FakeTranscriber : WhisperTranscribing {
    explicit FakeTranscriber(std::string name) : model(std::move(name)) {}
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string&, const DecodingOptions&) const override {
        return std::vector<TranscriptionResult>{};
    }
    std::string model;
};

struct FakeDiarizer : SpeakerDiarizing {
    std::expected<SpeakerDiarizationPayload, SpeechEngineError>
    diarizeAudio(const std::vector<float>&, const std::vector<TranscriptionResult>&,
                 const std::string&) const override {
        return SpeakerDiarizationPayload{};
    }
};

const SpeechEngineError kOffline(SpeechEngineError::Case::downloadFailed, "no network");

// Starts `count` threads that each call `request` at about the same moment.
template <typename Result, typename Request> std::vector<Result> concurrently(int count, Request request) {
    std::vector<Result> results(static_cast<std::size_t>(count));
    std::barrier start(count);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < count; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                results[static_cast<std::size_t>(i)] = request();
            });
        }
    }
    return results;
}

TEST(ReusingSpeechEngineProvider, concurrentRequestsShareOneLoad) {
    std::atomic<int> loads{0};
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name) -> ReusingSpeechEngineProvider::WhisperResult {
            ++loads;
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // long enough for the others to join
            return std::make_shared<const FakeTranscriber>(name);
        },
        [] { return std::make_shared<const FakeDiarizer>(); });
    const auto results = concurrently<ReusingSpeechEngineProvider::WhisperResult>(
        4, [&] { return provider.whisperTranscriber("large"); });
    EXPECT_EQ(loads.load(), 1);
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->get(), results.front()->get());
    }
    // Later requests get the cached engine without loading again.
    EXPECT_EQ(provider.whisperTranscriber("large")->get(), results.front()->get());
    EXPECT_EQ(loads.load(), 1);
}

TEST(ReusingSpeechEngineProvider, aFailedLoadFailsEveryWaiterAndIsTriedAgainNextTime) {
    std::atomic<int> loads{0};
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name) -> ReusingSpeechEngineProvider::WhisperResult {
            if (++loads == 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return std::unexpected(kOffline);
            }
            return std::make_shared<const FakeTranscriber>(name);
        },
        [] { return std::make_shared<const FakeDiarizer>(); });
    const auto results = concurrently<ReusingSpeechEngineProvider::WhisperResult>(
        3, [&] { return provider.whisperTranscriber("large"); });
    EXPECT_EQ(loads.load(), 1);
    for (const auto& result : results) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kOffline);
    }
    auto retry = provider.whisperTranscriber("large");
    ASSERT_TRUE(retry.has_value());
    EXPECT_EQ(loads.load(), 2);
}

TEST(ReusingSpeechEngineProvider, eachModelNameLoadsItsOwnRecogniserAndBothStayCached) {
    std::vector<std::string> loaded;
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name) -> ReusingSpeechEngineProvider::WhisperResult {
            loaded.push_back(name);
            return std::make_shared<const FakeTranscriber>(name);
        },
        [] { return std::make_shared<const FakeDiarizer>(); });
    auto first = provider.whisperTranscriber("small");
    auto second = provider.whisperTranscriber("large");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->get(), second->get());
    EXPECT_EQ(provider.whisperTranscriber("small")->get(), first->get());
    EXPECT_EQ(provider.whisperTranscriber("large")->get(), second->get());
    EXPECT_EQ(loaded, (std::vector<std::string>{"small", "large"}));
}

TEST(ReusingSpeechEngineProvider, theDiarizerSlotSharesLoadsAndForgetsFailures) {
    std::atomic<int> loads{0};
    ReusingSpeechEngineProvider provider(
        [](const std::string& name) -> ReusingSpeechEngineProvider::WhisperResult {
            return std::make_shared<const FakeTranscriber>(name);
        },
        [&]() -> ReusingSpeechEngineProvider::SpeakerResult {
            const int load = ++loads;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (load == 1) {
                return std::unexpected(kOffline);
            }
            return std::make_shared<const FakeDiarizer>();
        });
    auto failed = concurrently<ReusingSpeechEngineProvider::SpeakerResult>(
        3, [&] { return provider.speakerDiarizer(); });
    EXPECT_EQ(loads.load(), 1);
    for (const auto& result : failed) {
        EXPECT_FALSE(result.has_value());
    }
    auto loaded = concurrently<ReusingSpeechEngineProvider::SpeakerResult>(
        3, [&] { return provider.speakerDiarizer(); });
    EXPECT_EQ(loads.load(), 2);
    for (const auto& result : loaded) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->get(), loaded.front()->get());
    }
}

TEST(ReusingSpeechEngineProvider, aRecogniserLoadDoesNotHoldUpTheDiarizer) {
    std::atomic<bool> releaseWhisper{false};
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name) -> ReusingSpeechEngineProvider::WhisperResult {
            while (!releaseWhisper) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return std::make_shared<const FakeTranscriber>(name);
        },
        [] { return std::make_shared<const FakeDiarizer>(); });
    std::jthread slowLoad([&] { (void)provider.whisperTranscriber("large"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(provider.speakerDiarizer().has_value()); // would hang if the load held the lock
    releaseWhisper = true;
}

} // namespace
} // namespace vz
