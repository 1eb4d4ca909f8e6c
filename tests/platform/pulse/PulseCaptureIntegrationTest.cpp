#include "platform/pulse/PulseCaptureBackend.h"
#include "platform/pulse/AudioPacketQueue.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"
#include "platform/pulse/SharedSampleClock.h"
#include "platform/pulse/SoundServerPermissionProbe.h"
#include "support/HeadlessSoundServer.h"
#include "support/SilentSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <sys/socket.h>
#include <sys/un.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <variant>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using test::HeadlessSoundServer;
using namespace std::chrono_literals;

class PulseCapture : public test::SoundServerTest {};

// Everything the audio thread handed over, per stream.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<CaptureStreamKind, std::vector<AudioSampleBuffer>> buffers;
    std::vector<std::thread::id> threads;
    std::vector<SoundServerError> failures;

    CaptureStreamCallbacks callbacks() {
        return {[this](CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
                    std::lock_guard lock(mutex);
                    buffers[kind].push_back(buffer);
                    threads.push_back(std::this_thread::get_id());
                    changed.notify_all();
                },
                [this](const SoundServerError& error) {
                    std::lock_guard lock(mutex);
                    failures.push_back(error);
                    threads.push_back(std::this_thread::get_id());
                    changed.notify_all();
                }};
    }
};

double rms(const AudioSampleBuffer& buffer) {
    const auto* samples = reinterpret_cast<const float*>(buffer.bytes.data());
    const std::size_t count = buffer.bytes.size() / sizeof(float);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += samples[i] * samples[i];
    }
    return count > 0 ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

TEST_F(PulseCapture, TellsMicrophonesFromMonitorsAndFindsTheDefaultOutputsMonitor) {
    PulseCaptureBackend backend;
    auto microphones = backend.microphones();
    ASSERT_TRUE(microphones) << microphones.error().description();
    ASSERT_EQ(microphones->size(), 1u);
    EXPECT_EQ(microphones->front().name, HeadlessSoundServer::kMicrophoneSource);
    EXPECT_EQ(microphones->front().description, "VirtualMicrophone");

    auto connection = PulseConnection::connect("test");
    ASSERT_TRUE(connection);
    auto sources = (*connection)->sources();
    ASSERT_TRUE(sources);
    EXPECT_EQ(std::count_if(sources->begin(), sources->end(), [](const auto& s) { return s.isMonitor; }), 2);

    auto monitor = backend.systemAudioSourceName();
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->value_or(""), std::string(HeadlessSoundServer::kSpeakerSink) + ".monitor");
}

TEST_F(PulseCapture, PermissionProbeReadsTheServersAnswer) {
    const std::string realServer = std::getenv("PULSE_SERVER");
    const auto folder = server->folder();
    // A refusal ("denied") cannot be staged here: the server always admits clients of its own
    // user, which is what a test runs as.
    struct Case {
        std::string address;
        SoundServerAccess microphone;
        SoundServerAccess systemAudio;
    } cases[] = {
        {realServer, SoundServerAccess::authorized, SoundServerAccess::authorized},
        {"unix:" + (folder / "nobody-here").string(), SoundServerAccess::restricted,
         SoundServerAccess::restricted},
    };
    for (const auto& c : cases) {
        ::setenv("PULSE_SERVER", c.address.c_str(), 1);
        SoundServerPermissionProbe probe;
        EXPECT_EQ(probe.microphoneAccess(), c.microphone) << c.address;
        EXPECT_EQ(probe.systemAudioAccess(), c.systemAudio) << c.address;
    }
    ::setenv("PULSE_SERVER", realServer.c_str(), 1);

    // An output without a monitor cannot be captured: a server with no sink left refuses it.
    ASSERT_TRUE(server->pactl({"unload-module", "module-null-sink"}));
    EXPECT_EQ(SoundServerPermissionProbe().systemAudioAccess(), SoundServerAccess::denied);
    EXPECT_EQ(SoundServerPermissionProbe().microphoneAccess(), SoundServerAccess::authorized);
}

TEST_F(PulseCapture, AServerThatNeverAnswersTimesOutInsteadOfHanging) {
    std::expected<std::unique_ptr<PulseConnection>, SoundServerError> connection;
    std::chrono::steady_clock::duration waited{};
    {
        test::SilentSoundServer silent(server->folder() / "silent");
        ASSERT_TRUE(silent.listening());
        const auto started = std::chrono::steady_clock::now();
        connection = PulseConnection::connect("test", 500ms);
        waited = std::chrono::steady_clock::now() - started;
    }

    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().kind(), SoundServerError::Case::timedOut);
    EXPECT_LT(waited, 3s);
}

TEST_F(PulseCapture, BothStreamsDeliverStampedSpeechToOneAudioThread) {
    PulseCaptureBackend backend;
    Received received;
    auto monitor = backend.systemAudioSourceName();
    ASSERT_TRUE(monitor && monitor->has_value());
    auto streams = backend.start({{CaptureStreamKind::systemAudio, **monitor, 44100, 2},
                                  {CaptureStreamKind::microphone, "", 44100, 2}},
                                 received.callbacks());
    ASSERT_TRUE(streams) << streams.error().description();
    {
        test::SpeechPlayer speakers(*server, HeadlessSoundServer::kSpeakerSink);
        test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
        // Until both streams have brought what is checked below: on a loaded machine the players
        // can take seconds to start.
        const auto heardEnough = [&] {
            std::lock_guard lock(received.mutex);
            for (const auto kind : {CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}) {
                const auto& buffers = received.buffers[kind];
                double seconds = 0;
                double loudest = 0;
                for (const auto& buffer : buffers) {
                    seconds += buffer.durationSeconds();
                    loudest = std::max(loudest, rms(buffer));
                }
                if (buffers.size() <= 5 || seconds <= 0.8 || loudest <= 0.01) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(test::waitUntil(heardEnough, 30s));
    }
    (*streams)->stop();
    (*streams)->stop(); // harmless twice

    std::lock_guard lock(received.mutex);
    EXPECT_TRUE(received.failures.empty());
    ASSERT_FALSE(received.threads.empty());
    EXPECT_NE(received.threads.front(), std::this_thread::get_id());
    EXPECT_TRUE(std::all_of(received.threads.begin(), received.threads.end(),
                            [&](auto id) { return id == received.threads.front(); }));
    for (const auto kind : {CaptureStreamKind::systemAudio, CaptureStreamKind::microphone}) {
        const auto& buffers = received.buffers[kind];
        ASSERT_GT(buffers.size(), 5u);
        double seconds = 0;
        double loudest = 0;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            const auto& buffer = buffers[i];
            EXPECT_EQ(buffer.sampleFormat, AudioSampleBuffer::SampleFormat::f32);
            EXPECT_EQ(buffer.channels, 2);
            EXPECT_EQ(buffer.sampleRateHz, 44100);
            ASSERT_TRUE(buffer.presentationTimeSeconds);
            if (i > 0) {
                // Consecutive packets sit end to end on the time line.
                const auto& previous = buffers[i - 1];
                EXPECT_NEAR(*buffer.presentationTimeSeconds,
                            *previous.presentationTimeSeconds + previous.durationSeconds(), 1e-6);
            }
            seconds += buffer.durationSeconds();
            loudest = std::max(loudest, rms(buffer));
        }
        // A null sink idles with long blocks until something plays, so the first packets may
        // take a moment; after that audio flows in real time.
        EXPECT_GT(seconds, 0.8);
        EXPECT_LT(*buffers.front().presentationTimeSeconds, 2.5);
        EXPECT_GT(loudest, 0.01) << "no speech heard";
    }
}

// The thread that reads the server, held up past the clock's limit as a loaded machine may hold it,
// loses nothing: the server kept the audio meanwhile, and every packet of it goes on end to end
// instead of after a jump the writers would fill with silence.
TEST_F(PulseCapture, AReaderHeldUpPastTheLimitKeepsEveryPacketEndToEnd) {
    auto connection = PulseConnection::connect("test");
    ASSERT_TRUE(connection) << connection.error().description();
    const SharedSampleClock clock;
    AudioPacketQueue queue(PulseCaptureBackend::kQueueCapacity);
    test::SpeechPlayer microphone(*server, HeadlessSoundServer::kMicrophoneFeedSink);
    auto stream = PulseRecordStream::open(
        **connection, {CaptureStreamKind::microphone, HeadlessSoundServer::kMicrophoneSource, 44100, 1},
        clock, queue);
    ASSERT_TRUE(stream) << stream.error().description();

    std::mutex mutex;
    std::vector<AudioSampleBuffer> buffers;
    std::thread audioThread([&] {
        while (auto item = queue.pop()) {
            if (auto* packet = std::get_if<CapturePacket>(&*item)) {
                std::lock_guard lock(mutex);
                buffers.push_back(std::move(packet->buffer));
            }
        }
    });
    // Where the audio handed over so far ends on the time line.
    const auto end = [&] {
        std::lock_guard lock(mutex);
        return buffers.empty() ? 0.0
                               : *buffers.back().presentationTimeSeconds + buffers.back().durationSeconds();
    };
    EXPECT_TRUE(test::waitUntil([&] { return end() > 0.5; }, 30s));
    const double heldFrom = clock.secondsSinceOrigin();
    {
        // The server's thread reads nothing while another holds its lock.
        PulseConnection::Lock heldUp(**connection);
        std::this_thread::sleep_for(1500ms);
    }
    const double heldUntil = clock.secondsSinceOrigin();
    EXPECT_TRUE(test::waitUntil([&] { return end() > heldUntil + 0.2; }, 30s));
    (*stream)->stop();
    queue.close();
    audioThread.join();

    ASSERT_FALSE(buffers.empty());
    EXPECT_LT(*buffers.front().presentationTimeSeconds, heldFrom);
    EXPECT_GT(end(), heldUntil);
    std::ostringstream jumps;
    for (std::size_t i = 1; i < buffers.size(); ++i) {
        const auto& previous = buffers[i - 1];
        const double expected = *previous.presentationTimeSeconds + previous.durationSeconds();
        if (std::abs(*buffers[i].presentationTimeSeconds - expected) > 1e-6) {
            jumps << " at " << expected << " by " << *buffers[i].presentationTimeSeconds - expected << " s;";
        }
    }
    EXPECT_EQ(jumps.str(), "") << "held up from " << heldFrom << " s to " << heldUntil << " s";
}

TEST_F(PulseCapture, AChosenSourceThatDoesNotExistFailsTheStart) {
    PulseCaptureBackend backend;
    Received received;
    auto streams = backend.start({{CaptureStreamKind::microphone, "no-such-microphone", 44100, 1}},
                                 received.callbacks());
    ASSERT_FALSE(streams);
    EXPECT_EQ(streams.error().kind(), SoundServerError::Case::sourceMissing);
}

TEST_F(PulseCapture, ALostServerEndsTheStreamsWithAClearError) {
    PulseCaptureBackend backend;
    Received received;
    auto streams = backend.start({{CaptureStreamKind::microphone, "", 44100, 1}}, received.callbacks());
    ASSERT_TRUE(streams);
    {
        // The stream runs: its first buffer arrived.
        std::unique_lock lock(received.mutex);
        ASSERT_TRUE(received.changed.wait_for(
            lock, 10s, [&] { return !received.buffers[CaptureStreamKind::microphone].empty(); }));
    }
    server->kill();
    {
        std::unique_lock lock(received.mutex);
        ASSERT_TRUE(received.changed.wait_for(lock, 10s, [&] { return !received.failures.empty(); }));
        EXPECT_EQ(received.failures.front().kind(), SoundServerError::Case::connectionLost);
        EXPECT_EQ(received.failures.size(), 1u);
    }
    const auto started = std::chrono::steady_clock::now();
    (*streams)->stop();
    // Room for a loaded machine; a stop that waited on the lost server would hang.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A buffer handler that throws ends the delivery the way a broken stream does: the failure
// handler hears it on the audio thread, and the stop still ends everything.
TEST_F(PulseCapture, AHandlerThatThrowsEndsTheStreamsWithItsFailure) {
    PulseCaptureBackend backend;
    Received received;
    CaptureStreamCallbacks callbacks = received.callbacks();
    callbacks.onBuffer = [](CaptureStreamKind, const AudioSampleBuffer&) { throw std::bad_alloc(); };
    auto streams = backend.start({{CaptureStreamKind::microphone, "", 44100, 1}}, callbacks);
    ASSERT_TRUE(streams);
    {
        std::unique_lock lock(received.mutex);
        ASSERT_TRUE(received.changed.wait_for(lock, 10s, [&] { return !received.failures.empty(); }));
        EXPECT_EQ(received.failures.front().kind(), SoundServerError::Case::streamFailed);
        EXPECT_EQ(received.failures.front().detail(), "out of memory");
        EXPECT_NE(received.threads.front(), std::this_thread::get_id());
    }
    (*streams)->stop();
}

// The lost handler runs on the server's thread inside libpulse; what it throws stops there. The
// connection still counts as lost and its requests fail instead of waiting.
TEST_F(PulseCapture, ALostHandlerThatThrowsStillLeavesTheConnectionLost) {
    auto connection = PulseConnection::connect("test");
    ASSERT_TRUE(connection) << connection.error().description();
    std::atomic<bool> told{false};
    (*connection)->setLostHandler([&told] {
        told = true;
        throw std::bad_alloc();
    });
    server->kill();
    ASSERT_TRUE(test::waitUntil([&] { return told.load() && (*connection)->isLost(); }, 60s));
    const auto sources = (*connection)->sources();
    ASSERT_FALSE(sources);
    EXPECT_EQ(sources.error().kind(), SoundServerError::Case::connectionLost);
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
