#pragma once

#include "platform/pulse/SoundServerError.h"
#include "platform/pulse/SoundServerSnapshot.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vz {

class PulseConnection;

// Follows the sound server over one long-lived connection on a thread of its own, so that readers
// get the last state at once and never wait on the server. It subscribes to server, source and
// sink events and re-reads the state after each burst of them; when the server goes away or is
// not there yet it reconnects with a growing pause, never starting a server itself.
//
// Thread safety: `snapshot()`, `readDefaultSinkMonitor()` and `lookNow()` may be called from any
// thread. The change handler runs on the monitor's thread after the snapshot changed; it must only
// hand the news on. Destruction waits for the thread, at most about one request limit even when
// the server hangs.
class SoundServerMonitor {
public:
    struct Options {
        std::string clientName = "Parlo Radoz";
        // Bounds every connect and request, so a hung server cannot hold the thread longer.
        std::chrono::milliseconds requestTimeout{2000};
        std::chrono::milliseconds firstRetryDelay{100};
        std::chrono::milliseconds longestRetryDelay{5000};
        std::function<void()> onChange;
    };

    using MonitorRead = std::expected<std::optional<std::string>, SoundServerError>;

    explicit SoundServerMonitor(Options options);
    ~SoundServerMonitor();
    SoundServerMonitor(const SoundServerMonitor&) = delete;
    SoundServerMonitor& operator=(const SoundServerMonitor&) = delete;

    // Until the first look at the server the snapshot holds its defaults (no server).
    SoundServerSnapshot snapshot() const;
    // The snapshot and whether it comes from a look at the server, read under one lock.
    struct Look {
        SoundServerSnapshot snapshot;
        bool taken = false;
    };
    Look look() const;
    // Waits at most `limit` for the first look at the server; true once it was taken.
    bool waitForFirstLook(std::chrono::milliseconds limit) const;

    // Asks the server now, on the monitor's connection, for the default output's monitor source.
    // Waits at most `limit`; fails with timedOut past it, or with the connect failure while no
    // server is connected.
    MonitorRead readDefaultSinkMonitor(std::chrono::milliseconds limit);

    // While no server is connected, tries to connect now instead of at the end of the pause between
    // tries, and starts the pauses again from the shortest, so a server that comes back a moment
    // later is not left waiting for the longest pause either. A try already under way is not cut
    // short: a request made during it only spares the pause after it. Returns at once; what the try
    // finds comes as a change. While connected it does nothing: the server's events keep the
    // snapshot current.
    void lookNow();

private:
    enum class PauseEnd { elapsed, lookAsked, stopping };

    using PendingRead = std::shared_ptr<std::promise<MonitorRead>>;

    void run();
    // After the watch threw: waits out the longest retry pause; false when stopping.
    bool restartAfter(const std::exception_ptr& failure);
    void answerReads(const SoundServerError& failure);
    // Serves one established connection until it breaks, fails a request, or the monitor stops.
    void follow(PulseConnection& connection);
    // Waits out a retry pause, answering fresh reads with `failure`, until it elapses, a look is
    // asked for or the monitor stops.
    PauseEnd pauseBeforeRetry(std::chrono::milliseconds delay, const SoundServerError& failure);
    std::expected<SoundServerSnapshot, SoundServerError> readSnapshot(PulseConnection& connection);
    void publish(SoundServerSnapshot snapshot);
    void wake(bool SoundServerMonitor::*flag);

    Options m_options;

    mutable std::mutex m_snapshotMutex; // guards m_snapshot only
    SoundServerSnapshot m_snapshot;
    bool m_looked = false;
    mutable std::condition_variable m_lookTaken;

    std::mutex m_mutex; // guards the fields below
    std::condition_variable m_wakeUp;
    bool m_stopping = false;
    bool m_dirty = false;
    bool m_lost = false;
    // A look asked for since the last try to connect began.
    bool m_lookAsked = false;
    PulseConnection* m_connection = nullptr; // owned by the monitor's thread while connected
    std::vector<PendingRead> m_reads;

    std::thread m_thread;
};

} // namespace vz
