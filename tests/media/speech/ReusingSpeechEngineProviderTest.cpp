/*
 * Checks that ReusingSpeechEngineProvider shares one in-flight load among concurrent callers,
 * caches successful engines per model name and for the diarizer, and loads again after a failure,
 * a throw or a cancellation. The fakes return empty results, so the tests compare only the pointer
 * identity of the engines. Gate holds a factory call until the test opens it or the provider's
 * stop token fires. whileALoadRuns starts more callers while that call is held. Each test counts
 * factory calls to show how many loads ran.
 */
#include "media/speech/ReusingSpeechEngineProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <new>
#include <thread>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Keeps the requested model name so that each load yields its own object, and both transcription
// calls return an empty result list.
struct FakeTranscriber : WhisperTranscribing {
    explicit FakeTranscriber(std::string name) : model(std::move(name)) {}
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribe(const std::string&, const DecodingOptions&, std::stop_token = {}) const override {
        return std::vector<TranscriptionResult>{};
    }
    std::expected<std::vector<TranscriptionResult>, SpeechEngineError>
    transcribeSamples(std::span<const float>, const DecodingOptions&, std::stop_token = {}) const override {
        return std::vector<TranscriptionResult>{};
    }
    std::string model;
};

// Returns empty output from both calls; the tests only check whether two callers received the same
// diarizer object.
struct FakeDiarizer : SpeakerDiarizing {
    std::expected<DiarizationOutput, SpeechEngineError> diarizeSamples(std::span<const float>,
                                                                       std::stop_token = {}) const override {
        return DiarizationOutput{};
    }
    SpeakerDiarizationPayload attribute(const DiarizationOutput&, const std::vector<TranscriptionResult>&,
                                        const std::string&, AppLanguage) const override {
        return {};
    }
};

using WhisperResult = ReusingSpeechEngineProvider::WhisperResult;
using SpeakerResult = ReusingSpeechEngineProvider::SpeakerResult;

// The errors the factories return; the tests check that callers receive them unchanged, by
// equality.
const SpeechEngineError kOffline(SpeechEngineError::Case::downloadFailed, "no network");
const SpeechEngineError kCancelled(SpeechEngineError::Case::cancelled);

// A diarizer factory that succeeds at once, for tests that exercise only the recogniser slot.
SpeakerResult makeFakeDiarizer(std::stop_token) {
    return std::make_shared<const FakeDiarizer>();
}

// A load that holds until the test opens it, or until the provider asks it to stop.
class Gate {
public:
    // Called by the factory: notes that the load has begun, then waits.
    bool pass(std::stop_token stop) {
        // Only the first call counts the latch down, because `entered` expects a single
        // count-down, while a retried load can pass the same gate again.
        if (!m_entered.exchange(true)) {
            entered.count_down();
        }
        std::unique_lock lock(m_mutex);
        // Returns true once the gate is open, or false if a stop is requested first; factories
        // treat false as the load being stopped.
        return m_opened.wait(lock, stop, [&] { return m_open; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        // Wakes every waiting call, not just one.
        m_opened.notify_all();
    }
    // The test waits on this to know that a factory call is in progress.
    std::latch entered{1};

private:
    std::mutex m_mutex;
    std::condition_variable_any m_opened;
    bool m_open = false;
    std::atomic<bool> m_entered{false};
};

// Calls `request` on `count` threads once the first load has begun; each thread counts down
// `arrived` right before its call. The caller opens the gate after `arrived`.
template <typename Result, typename Request>
std::vector<Result> whileALoadRuns(int count, Gate& gate, Request request) {
    // Each thread writes only its own slot, so the vector needs no lock.
    std::vector<Result> results(static_cast<std::size_t>(count));
    // Thread 0 starts the load and does not count down, hence count - 1.
    std::latch arrived(count - 1);
    {
        // The jthreads join when this block ends, so every result is written before it is
        // returned.
        std::vector<std::jthread> threads;
        threads.emplace_back([&] { results[0] = request(); });
        // Waiting here ensures the remaining threads call while the first load is still held.
        gate.entered.wait();
        for (int i = 1; i < count; ++i) {
            threads.emplace_back([&, i] {
                arrived.count_down();
                results[static_cast<std::size_t>(i)] = request();
            });
        }
        arrived.wait();
        // Opening only after `arrived` means every thread has reached its call before the held
        // load can finish.
        gate.open();
    }
    return results;
}

// Four callers overlap one held load: one factory call, one shared engine, and a later call
// returns the cached engine without loading.
TEST(ReusingSpeechEngineProvider, requestsDuringALoadShareItAndLaterOnesGetTheCachedEngine) {
    std::atomic<int> loads{0};
    Gate gate;
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name, std::stop_token stop) -> WhisperResult {
            ++loads;
            // False means the provider stopped this load.
            if (!gate.pass(stop)) {
                return std::unexpected(kCancelled);
            }
            return std::make_shared<const FakeTranscriber>(name);
        },
        makeFakeDiarizer);
    const auto results =
        whileALoadRuns<WhisperResult>(4, gate, [&] { return provider.whisperTranscriber("large"); });
    EXPECT_EQ(loads.load(), 1);
    for (const auto& result : results) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->get(), results.front()->get());
    }
    EXPECT_EQ(provider.whisperTranscriber("large")->get(), results.front()->get());
    EXPECT_EQ(loads.load(), 1);
}

// Three callers overlap a load that fails; each gets kOffline, and once the network is back the
// next call starts a fresh load.
TEST(ReusingSpeechEngineProvider, aFailedLoadFailsItsWaitersAndIsTriedAgainNextTime) {
    std::atomic<int> loads{0};
    std::atomic<bool> online{false};
    Gate gate;
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name, std::stop_token stop) -> WhisperResult {
            ++loads;
            if (!online) {
                (void)gate.pass(stop); // later loads find the gate open
                return std::unexpected(kOffline);
            }
            return std::make_shared<const FakeTranscriber>(name);
        },
        makeFakeDiarizer);
    const auto results =
        whileALoadRuns<WhisperResult>(3, gate, [&] { return provider.whisperTranscriber("large"); });
    for (const auto& result : results) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kOffline);
    }
    // Read back rather than assumed to be 1; the test requires only that the retry adds exactly
    // one load.
    const int failedLoads = loads.load();
    online = true;
    auto retry = provider.whisperTranscriber("large");
    ASSERT_TRUE(retry.has_value());
    EXPECT_EQ(loads.load(), failedLoads + 1) << "a failure is not cached";
}

// A load's thread whose factory throws, even what is no exception, ends as that load's error.
TEST(ReusingSpeechEngineProvider, aLoadThatThrowsIsThatLoadsError) {
    // The first recogniser load throws std::bad_alloc and the diarizer factory throws an int; both
    // reach the caller as modelLoadFailed errors, "out of memory" and "unknown failure".
    std::atomic<int> loads{0};
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name, std::stop_token) -> WhisperResult {
            // Only the first load throws, so the third call shows that the thrown load was not
            // cached.
            if (++loads == 1) {
                throw std::bad_alloc();
            }
            return std::make_shared<const FakeTranscriber>(name);
        },
        [](std::stop_token) -> SpeakerResult { throw 42; });
    const auto whisper = provider.whisperTranscriber("large");
    ASSERT_FALSE(whisper.has_value());
    EXPECT_EQ(whisper.error(), SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, "out of memory"));
    const auto speaker = provider.speakerDiarizer();
    ASSERT_FALSE(speaker.has_value());
    EXPECT_EQ(speaker.error(),
              SpeechEngineError(SpeechEngineError::Case::modelLoadFailed, "unknown failure"));
    EXPECT_TRUE(provider.whisperTranscriber("large").has_value());
}

// Requests "small" and then "large", and repeats both, to show that each name has its own cache
// entry.
TEST(ReusingSpeechEngineProvider, eachModelNameLoadsItsOwnRecogniserAndBothStayCached) {
    std::vector<std::string> loaded;
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name, std::stop_token) -> WhisperResult {
            loaded.push_back(name);
            return std::make_shared<const FakeTranscriber>(name);
        },
        makeFakeDiarizer);
    auto first = provider.whisperTranscriber("small");
    auto second = provider.whisperTranscriber("large");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->get(), second->get());
    EXPECT_EQ(provider.whisperTranscriber("small")->get(), first->get());
    EXPECT_EQ(provider.whisperTranscriber("large")->get(), second->get());
    // Each name was loaded exactly once, in request order.
    EXPECT_EQ(loaded, (std::vector<std::string>{"small", "large"}));
}

// Uses separate gates for the failing round and the succeeding round, so the second round is held
// even though the first gate was left open.
TEST(ReusingSpeechEngineProvider, theDiarizerSlotSharesLoadsAndForgetsFailures) {
    std::atomic<int> loads{0};
    std::atomic<bool> online{false};
    Gate failing;
    Gate succeeding;
    ReusingSpeechEngineProvider provider(
        [](const std::string& name, std::stop_token) -> WhisperResult {
            return std::make_shared<const FakeTranscriber>(name);
        },
        [&](std::stop_token stop) -> SpeakerResult {
            ++loads;
            if (!online) {
                (void)failing.pass(stop); // later loads find the gate open
                return std::unexpected(kOffline);
            }
            (void)succeeding.pass(stop);
            return std::make_shared<const FakeDiarizer>();
        });
    auto failed = whileALoadRuns<SpeakerResult>(3, failing, [&] { return provider.speakerDiarizer(); });
    for (const auto& result : failed) {
        EXPECT_EQ(result, std::unexpected(kOffline));
    }
    // Loads that retried past the open failing gate may add to this count, so the later check is
    // relative to it.
    const int loadsAfterFailure = loads.load();
    online = true;
    auto loaded = whileALoadRuns<SpeakerResult>(3, succeeding, [&] { return provider.speakerDiarizer(); });
    // Three overlapping callers share a single successful load.
    EXPECT_EQ(loads.load(), loadsAfterFailure + 1);
    for (const auto& result : loaded) {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->get(), loaded.front()->get());
    }
}

TEST(ReusingSpeechEngineProvider, aRecogniserLoadDoesNotHoldUpTheDiarizer) {
    Gate gate;
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name, std::stop_token stop) -> WhisperResult {
            (void)gate.pass(stop);
            return std::make_shared<const FakeTranscriber>(name);
        },
        makeFakeDiarizer);
    // Holds a recogniser load at the gate while the test thread asks for the diarizer.
    std::jthread slowLoad([&] { (void)provider.whisperTranscriber("large"); });
    gate.entered.wait();
    EXPECT_TRUE(provider.speakerDiarizer().has_value()); // would hang if the load held the lock
    // Lets the held load finish, so that slowLoad can join when the test ends.
    gate.open();
}

// The caller stops while the first load is held; it must get kCancelled at once, and the provider
// must then stop the load that no one awaits.
TEST(ReusingSpeechEngineProvider, aStoppedCallerLeavesAtOnceAndALoadNobodyWaitsForIsStopped) {
    std::atomic<int> loads{0};
    Gate gate;
    std::latch loadStopped(1);
    ReusingSpeechEngineProvider provider(
        [&](const std::string& name, std::stop_token stop) -> WhisperResult {
            // The gate lets a load through only once the test opens it, which it never does
            // here: the first load ends only when the provider stops it.
            if (++loads == 1) {
                if (!gate.pass(stop)) {
                    loadStopped.count_down();
                    return std::unexpected(kCancelled);
                }
            }
            return std::make_shared<const FakeTranscriber>(name);
        },
        makeFakeDiarizer);
    std::stop_source caller;
    WhisperResult result;
    std::jthread request([&] { result = provider.whisperTranscriber("large", caller.get_token()); });
    gate.entered.wait();
    // The gate is never opened, so the request can only return because the provider reacts to this
    // token.
    caller.request_stop();
    request.join();
    // Only the first load (loads == 1) waits at the gate; the second load skips it and succeeds,
    // so loads ends at 2.
    EXPECT_EQ(result, std::unexpected(kCancelled));
    loadStopped.wait(); // hangs if the abandoned load is left running

    // The cancelled load is not cached: the next request loads again.
    auto next = provider.whisperTranscriber("large");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(loads.load(), 2);
    // With the token already stopped, no factory call happens and loads stays 2.
    EXPECT_EQ(provider.whisperTranscriber("other", caller.get_token()), std::unexpected(kCancelled))
        << "a caller already stopped starts nothing";
    EXPECT_EQ(loads.load(), 2);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
