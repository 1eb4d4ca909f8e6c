/*
 * Integration tests that run a SoundServerMonitor against the live sound server of the
 * SoundServerTest fixture and then change that server under it: they load and unload modules with
 * pactl, kill and restart it, freeze it with SIGSTOP, or use a socket that never answers.
 * ChangeWatch counts the monitor's onChange calls under a mutex, so waitUntil checks a condition
 * again after each announcement rather than polling on a timer. Each test waits for the monitor's
 * first look before it asserts anything. It then checks that the cached snapshot(), a fresh
 * readDefaultSinkMonitor and, in some tests, a separate SoundServerPermissionProbe all agree.
 */
#include "platform/pulse/SoundServerMonitor.h"
#include "platform/pulse/SoundServerPermissionProbe.h"
#include "support/HeadlessSoundServer.h"
#include "support/SilentSoundServer.h"
#include "support/SoundServerTest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <stdexcept>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

using namespace std::chrono_literals;
using test::HeadlessSoundServer;

// Generous: a loaded machine runs several sound servers and builds at once.
constexpr auto kPatience = 30s;

// Counts the monitor's change announcements so a test can wait for the one it expects.
class ChangeWatch {
public:
    // The returned handler captures this, so the watch must outlive the monitor that calls it;
    // each test declares the watch before the monitor, so the monitor is destroyed first.
    std::function<void()> handler() {
        return [this] {
            {
                std::lock_guard lock(m_mutex);
                ++m_changes;
            }
            // Notifying after the lock is released lets the woken waiter take the mutex at once.
            m_changed.notify_all();
        };
    }

    // Waits until `holds` is true of the snapshot, looking again after every announced change.
    bool waitUntil(const SoundServerMonitor& monitor,
                   const std::function<bool(const SoundServerSnapshot&)>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::unique_lock lock(m_mutex);
        while (true) {
            // The count is read before unlocking, so a change announced while the condition runs
            // still leaves m_changes different from seen, and the wait below returns at once
            // instead of missing it.
            const int seen = m_changes;
            lock.unlock();
            // The condition runs with the lock released, so a handler call that arrives meanwhile
            // is not held up on m_mutex.
            if (holds(monitor.snapshot())) {
                return true;
            }
            lock.lock();
            // On the deadline wait_until returns false; one last check follows, so a state reached
            // without a matching announcement still counts as success.
            if (!m_changed.wait_until(lock, deadline, [&] { return m_changes != seen; })) {
                lock.unlock();
                return holds(monitor.snapshot());
            }
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Only ever compared for inequality with an earlier reading, so its absolute value carries no
    // meaning.
    int m_changes = 0;
};

// The request limit guards against a hung server; these tests follow a live one, which on a
// loaded machine may take longer than the program's limit to let a client in. A connect past the
// limit counts as no server, so the first look would be "restricted".
SoundServerMonitor::Options watchedBy(ChangeWatch& watch) {
    SoundServerMonitor::Options options;
    options.clientName = "monitor test";
    options.requestTimeout = kPatience;
    options.onChange = watch.handler();
    return options;
}

// Linear search by source name; an empty microphone list gives false.
bool hasMicrophone(const SoundServerSnapshot& snapshot, const std::string& name) {
    for (const auto& source : snapshot.microphones) {
        if (source.name == name) {
            return true;
        }
    }
    return false;
}

class SoundServerMonitorSources : public test::SoundServerTest {};

TEST_F(SoundServerMonitorSources, FirstLookShowsAccessMicrophonesAndTheOutputMonitor) {
    ChangeWatch watch;
    SoundServerMonitor monitor(watchedBy(watch));
    ASSERT_TRUE(monitor.waitForFirstLook(kPatience));

    const auto snapshot = monitor.snapshot();
    EXPECT_EQ(snapshot.microphoneAccess, SoundServerAccess::authorized);
    EXPECT_EQ(snapshot.systemAudioAccess, SoundServerAccess::authorized);
    // Monitors of sinks are what outputs play, never microphones.
    const std::vector<SoundSource> microphones = {
        {HeadlessSoundServer::kMicrophoneSource, "VirtualMicrophone", false}};
    EXPECT_EQ(snapshot.microphones, microphones);
    // The default sink monitor is the sink's name with ".monitor" appended.
    EXPECT_EQ(snapshot.defaultSinkMonitor, std::string(HeadlessSoundServer::kSpeakerSink) + ".monitor");

    // This read asks the server again instead of using the cache, and it must match the snapshot
    // taken just before.
    const auto fresh = monitor.readDefaultSinkMonitor(kPatience);
    ASSERT_TRUE(fresh) << fresh.error().description();
    EXPECT_EQ(*fresh, snapshot.defaultSinkMonitor);
}

// A change handler that throws ends that watch like a lost connection: after a pause the monitor
// follows the server again and answers reads.
TEST_F(SoundServerMonitorSources, AHandlerThatThrowsRestartsTheWatch) {
    // Atomic because the monitor may call the handler while the test reads the count.
    std::atomic<int> calls{0};
    SoundServerMonitor::Options options;
    options.clientName = "monitor test";
    options.requestTimeout = kPatience;
    // A short retry delay makes the restart after the throw come quickly, well inside kPatience.
    options.longestRetryDelay = 100ms;
    options.onChange = [&] {
        // Only the first call throws; later calls return normally, so the restarted watch keeps
        // running.
        if (++calls == 1) {
            throw std::runtime_error("the handler broke");
        }
    };
    SoundServerMonitor monitor(options);
    ASSERT_TRUE(monitor.waitForFirstLook(kPatience));
    // Reads during the pause are told the connection was lost; then the watch answers again.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Seeded with an error so the loop body runs at least once; the particular error case is never
    // checked.
    SoundServerMonitor::MonitorRead fresh =
        std::unexpected(SoundServerError(SoundServerError::Case::timedOut));
    // Reads are repeated until one succeeds or kPatience runs out, because reads during the pause
    // fail.
    while (!fresh && std::chrono::steady_clock::now() < deadline) {
        fresh = monitor.readDefaultSinkMonitor(kPatience);
    }
    ASSERT_TRUE(fresh) << fresh.error().description();
    EXPECT_EQ(*fresh, std::string(HeadlessSoundServer::kSpeakerSink) + ".monitor");
    // At least the throwing call happened; the restart may or may not have announced further
    // changes.
    EXPECT_GE(calls.load(), 1);
}

TEST_F(SoundServerMonitorSources, ARemappedSourceComesAndGoesUnasked) {
    ChangeWatch watch;
    SoundServerMonitor monitor(watchedBy(watch));
    ASSERT_TRUE(monitor.waitForFirstLook(kPatience));

    // The remapped source vz_extra takes its audio from the feed sink's monitor, and its
    // description comes from source_properties.
    ASSERT_TRUE(server->pactl({"load-module", "module-remap-source", "source_name=vz_extra",
                               std::string("master=") + HeadlessSoundServer::kMicrophoneFeedSink + ".monitor",
                               "source_properties=device.description=ExtraMicrophone"}));
    // No read is made here: the new source must reach the snapshot through announcements alone.
    ASSERT_TRUE(watch.waitUntil(monitor, [](const auto& s) { return hasMicrophone(s, "vz_extra"); }));
    for (const auto& source : monitor.snapshot().microphones) {
        if (source.name == "vz_extra") {
            EXPECT_EQ(source.description, "ExtraMicrophone");
        }
    }

    // Unloads both remapped sources: the machine is left without a microphone, still reachable.
    ASSERT_TRUE(server->pactl({"unload-module", "module-remap-source"}));
    // Waits until the unload has reached the snapshot, which has no microphone left.
    ASSERT_TRUE(watch.waitUntil(monitor, [](const auto& s) { return s.microphones.empty(); }));
    // An empty microphone list still counts as authorized, which keeps it distinct from a lost
    // server, whose access is restricted.
    EXPECT_EQ(monitor.snapshot().microphoneAccess, SoundServerAccess::authorized);
}

class SoundServerMonitorOutputs : public test::SoundServerTest {};

TEST_F(SoundServerMonitorOutputs, SystemAudioFollowsWhetherAnOutputCanBeCapturedAndTheProbeAgrees) {
    ChangeWatch watch;
    SoundServerMonitor monitor(watchedBy(watch));
    ASSERT_TRUE(monitor.waitForFirstLook(kPatience));

    // Each stage pairs a pactl command with the system audio access and default sink monitor
    // expected afterwards.
    struct Stage {
        std::string name;
        std::vector<std::string> pactl;
        SoundServerAccess systemAudio;
        std::optional<std::string> defaultSinkMonitor;
    } stages[] = {
        {"every sink unloaded",
         {"unload-module", "module-null-sink"},
         SoundServerAccess::denied,
         std::nullopt},
        {"a new sink",
         {"load-module", "module-null-sink", "sink_name=vz_new"},
         SoundServerAccess::authorized,
         "vz_new.monitor"},
    };
    // The stages run in order: the new sink stage starts from the state in which every sink has
    // been unloaded.
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.name);
        ASSERT_TRUE(server->pactl(stage.pactl));
        EXPECT_TRUE(watch.waitUntil(monitor,
                                    [&](const auto& s) { return s.systemAudioAccess == stage.systemAudio; }));
        const auto snapshot = monitor.snapshot();
        EXPECT_EQ(snapshot.microphoneAccess, SoundServerAccess::authorized);
        EXPECT_EQ(snapshot.defaultSinkMonitor, stage.defaultSinkMonitor);
        const auto fresh = monitor.readDefaultSinkMonitor(kPatience);
        ASSERT_TRUE(fresh) << fresh.error().description();
        EXPECT_EQ(*fresh, stage.defaultSinkMonitor);

        // A new probe is built for each stage, so its answer is formed separately from the
        // monitor's and must agree with it.
        SoundServerPermissionProbe probe;
        EXPECT_EQ(probe.systemAudioAccess(), stage.systemAudio);
        EXPECT_EQ(probe.microphoneAccess(), SoundServerAccess::authorized);
    }
}

class SoundServerMonitorRestart : public test::SoundServerTest {};

TEST_F(SoundServerMonitorRestart, AKilledServerIsRestrictedAndANewOneOnTheSameSocketIsFollowedAgain) {
    ChangeWatch watch;
    SoundServerMonitor monitor(watchedBy(watch));
    ASSERT_TRUE(monitor.waitForFirstLook(kPatience));
    ASSERT_EQ(monitor.snapshot().microphoneAccess, SoundServerAccess::authorized);

    // Killing the server drops the monitor's connection, and no further announcement comes from
    // that server.
    server->kill();
    ASSERT_TRUE(watch.waitUntil(
        monitor, [](const auto& s) { return s.microphoneAccess == SoundServerAccess::restricted; }));
    const auto gone = monitor.snapshot();
    // Losing the server clears all of its data: both accesses become restricted, the source list
    // is emptied and no default sink monitor is left.
    EXPECT_EQ(gone.systemAudioAccess, SoundServerAccess::restricted);
    EXPECT_TRUE(gone.microphones.empty());
    EXPECT_EQ(gone.defaultSinkMonitor, std::nullopt);
    // With no server running, a fresh read fails rather than returning the stale value.
    EXPECT_FALSE(monitor.readDefaultSinkMonitor(kPatience));
    EXPECT_EQ(SoundServerPermissionProbe().microphoneAccess(), SoundServerAccess::restricted);
    EXPECT_EQ(SoundServerPermissionProbe().systemAudioAccess(), SoundServerAccess::restricted);

    std::string error;
    // The restarted server uses the same socket, and the monitor must reconnect without being
    // asked.
    ASSERT_TRUE(server->restart(error)) << error;
    ASSERT_TRUE(watch.waitUntil(monitor, [](const auto& s) {
        return s.microphoneAccess == SoundServerAccess::authorized &&
               s.systemAudioAccess == SoundServerAccess::authorized &&
               hasMicrophone(s, HeadlessSoundServer::kMicrophoneSource);
    }));
}

class SoundServerMonitorHang : public test::SoundServerTest {};

TEST_F(SoundServerMonitorHang, AServerThatStopsAnsweringNeitherBlocksReadersNorHoldsUpDestruction) {
    ChangeWatch watch;
    auto options = watchedBy(watch);
    // Far longer than the test waits: only interruption can end the stuck request in time.
    options.requestTimeout = 120s;
    auto monitor = std::make_unique<SoundServerMonitor>(std::move(options));
    ASSERT_TRUE(monitor->waitForFirstLook(kPatience));

    // SIGSTOP freezes the server process, so its socket stays open but no request is answered.
    ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
    // The 200 ms limit given to this call ends the wait long before the 120 s requestTimeout.
    const auto fresh = monitor->readDefaultSinkMonitor(200ms);
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fresh.error().kind(), SoundServerError::Case::timedOut);
    // Readers still get the last state at once.
    EXPECT_EQ(monitor->snapshot().microphoneAccess, SoundServerAccess::authorized);

    const auto started = std::chrono::steady_clock::now();
    // Resetting the pointer runs the destructor, which is timed from here.
    monitor.reset();
    const auto waited = std::chrono::steady_clock::now() - started;
    ::kill(server->pid(), SIGCONT);
    // 60 s is half the 120 s requestTimeout, so passing shows that destruction cut the stuck
    // request short instead of waiting for it.
    EXPECT_LT(waited, 60s);
}

TEST_F(SoundServerMonitorHang, ASocketThatNeverAnswersCountsAsNoServer) {
    // The silent server listens on a socket in a temporary folder and never replies.
    test::TempDir folder("vz-silent");
    test::SilentSoundServer silent(folder / "silent");
    ASSERT_TRUE(silent.listening());
    ChangeWatch watch;
    auto options = watchedBy(watch);
    // A 300 ms limit makes the unanswered connect give up quickly.
    options.requestTimeout = 300ms;
    SoundServerMonitor monitor(std::move(options));
    ASSERT_TRUE(monitor.waitForFirstLook(kPatience));
    // The whole snapshot equals a default-constructed one: nothing from the silent socket reaches
    // it.
    EXPECT_EQ(monitor.snapshot(), SoundServerSnapshot{});
    EXPECT_FALSE(monitor.readDefaultSinkMonitor(kPatience));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
