/*
 * Runs the monitor's thread: run() keeps trying to connect, and each success is handed to
 * follow(), while each failure publishes an access-only snapshot and pauses, the pause doubling up
 * to longestRetryDelay. Public callers reach that thread only through flags and pending reads
 * guarded by m_mutex and woken by m_wakeUp; snapshot readers use m_snapshotMutex instead. Each
 * pending read is taken out of m_reads and answered once, on the connection by follow() or with a
 * failure by pauseBeforeRetry() or answerReads(). publish() stores a snapshot and calls onChange
 * only when it differs or on the first look.
 */
#include "platform/pulse/SoundServerMonitor.h"

#include "core/base/WorkGuard.h"
#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <utility>

namespace vz {

namespace {

// Two requests: the server's defaults name the default sink, whose monitor is asked for next; a
// failure of the first is passed on unchanged.
SoundServerMonitor::MonitorRead readMonitor(PulseConnection& connection) {
    auto defaults = connection.serverDefaults();
    if (!defaults) {
        return std::unexpected(defaults.error());
    }
    return connection.monitorOfSink(defaults->defaultSinkName);
}

} // namespace

SoundServerMonitor::SoundServerMonitor(Options options) : m_options(std::move(options)) {
    m_thread = std::thread([this] {
        // Whatever the watch throws counts as a lost connection: the watch starts again after a pause.
        while (WorkGuard::run(
            [this] {
                // run() returns only once m_stopping is set, so this result ends the loop.
                run();
                return false;
            },
            [this](const std::exception_ptr& failure) { return restartAfter(failure); })) {
        }
    });
}

// Setting m_stopping under m_mutex before the notify lets every wait in run, follow and
// pauseBeforeRetry see it; join then waits for run's final answerReads.
SoundServerMonitor::~SoundServerMonitor() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_connection != nullptr) {
            // A request stuck on a hung server ends now instead of at its time limit.
            m_connection->interrupt();
        }
    }
    m_wakeUp.notify_all();
    m_thread.join();
}

SoundServerSnapshot SoundServerMonitor::snapshot() const {
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

SoundServerMonitor::Look SoundServerMonitor::look() const {
    std::lock_guard lock(m_snapshotMutex);
    return {m_snapshot, m_looked};
}

bool SoundServerMonitor::waitForFirstLook(std::chrono::milliseconds limit) const {
    std::unique_lock lock(m_snapshotMutex);
    // m_lookTaken is notified by the first publish; false means the limit passed first.
    return m_lookTaken.wait_for(lock, limit, [&] { return m_looked; });
}

SoundServerMonitor::MonitorRead SoundServerMonitor::readDefaultSinkMonitor(std::chrono::milliseconds limit) {
    auto read = std::make_shared<std::promise<MonitorRead>>();
    auto answer = read->get_future();
    {
        std::lock_guard lock(m_mutex);
        // follow() answers the queued promise from the connection; a retry pause answers it with
        // its failure.
        m_reads.push_back(read);
    }
    m_wakeUp.notify_all();
    // The promise is shared, so an answer that comes after we gave up lands nowhere harmful.
    if (answer.wait_for(limit) != std::future_status::ready) {
        return std::unexpected(SoundServerError(SoundServerError::Case::timedOut));
    }
    return answer.get();
}

void SoundServerMonitor::lookNow() {
    {
        std::lock_guard lock(m_mutex);
        // A connected monitor hears of every change from the server's events.
        if (m_connection != nullptr) {
            return;
        }
        // Makes pauseBeforeRetry return lookAsked, after which run resets the delay to
        // firstRetryDelay.
        m_lookAsked = true;
    }
    m_wakeUp.notify_all();
}

void SoundServerMonitor::run() {
    // With the defaults the pauses after failed connects run 100, 200, 400, 800, 1600, 3200, then
    // 5000 ms each.
    auto delay = m_options.firstRetryDelay;
    SoundServerError failure(SoundServerError::Case::serverUnavailable);
    while (true) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                break;
            }
            // This try is the look asked for so far.
            m_lookAsked = false;
        }
        auto connection = PulseConnection::connect(m_options.clientName, m_options.requestTimeout);
        if (connection) {
            delay = m_options.firstRetryDelay;
            // follow() returns once the connection breaks, a snapshot read fails or the monitor
            // stops; the connection is released before the pause.
            follow(**connection);
            connection->reset();
            // A short pause, so a server that keeps dropping us is not hammered.
            if (pauseBeforeRetry(m_options.firstRetryDelay,
                                 SoundServerError(SoundServerError::Case::connectionLost)) ==
                PauseEnd::stopping) {
                break;
            }
            continue;
        }
        failure = connection.error();
        const SoundServerAccess access = accessForConnectFailure(failure);
        // A failed connect still counts as a look: publish sets m_looked, so waitForFirstLook
        // returns with the failure's access for both kinds and no sources.
        publish({access, access, {}, std::nullopt});
        const PauseEnd end = pauseBeforeRetry(delay, failure);
        if (end == PauseEnd::stopping) {
            break;
        }
        // A look asked for restarts at the shortest pause; otherwise 3200 ms doubles to 6400 and
        // is clipped to 5000.
        delay = end == PauseEnd::lookAsked ? m_options.firstRetryDelay
                                           : std::min(delay * 2, m_options.longestRetryDelay);
    }
    // Reads queued after the last pause would otherwise wait out their own limits.
    answerReads(SoundServerError(SoundServerError::Case::connectionLost));
}

bool SoundServerMonitor::restartAfter(const std::exception_ptr& failure) {
    {
        // The connection it followed went with the unwinding.
        std::lock_guard lock(m_mutex);
        // Cleared so lookNow and the destructor no longer reach a connection that is gone.
        m_connection = nullptr;
    }
    const SoundServerError lost(SoundServerError::Case::connectionLost, WorkGuard::describe(failure));
    // Waits the longest delay, answering reads in the meantime with the exception's description.
    if (pauseBeforeRetry(m_options.longestRetryDelay, lost) != PauseEnd::stopping) {
        return true;
    }
    answerReads(lost);
    return false;
}

void SoundServerMonitor::answerReads(const SoundServerError& failure) {
    std::vector<PendingRead> reads;
    {
        std::lock_guard lock(m_mutex);
        // Swapping under the lock and answering outside it keeps set_value off m_mutex.
        reads.swap(m_reads);
    }
    for (const auto& read : reads) {
        read->set_value(std::unexpected(failure));
    }
}

SoundServerMonitor::PauseEnd SoundServerMonitor::pauseBeforeRetry(std::chrono::milliseconds delay,
                                                                  const SoundServerError& failure) {
    // The deadline is fixed once, so the repeated waits after answering reads do not lengthen the
    // pause.
    const auto until = std::chrono::steady_clock::now() + delay;
    std::unique_lock lock(m_mutex);
    while (true) {
        const bool woken =
            m_wakeUp.wait_until(lock, until, [&] { return m_stopping || m_lookAsked || !m_reads.empty(); });
        if (m_stopping) {
            return PauseEnd::stopping;
        }
        if (!woken) {
            return PauseEnd::elapsed;
        }
        // Reads alone do not end the pause: they are answered with the failure and the wait
        // resumes toward the same deadline.
        auto reads = std::move(m_reads);
        m_reads.clear();
        lock.unlock();
        for (const auto& read : reads) {
            read->set_value(std::unexpected(failure));
        }
        lock.lock();
        if (m_lookAsked) {
            return PauseEnd::lookAsked;
        }
    }
}

void SoundServerMonitor::follow(PulseConnection& connection) {
    {
        std::lock_guard lock(m_mutex);
        // Set before the lost handler and the subscription so lookNow and the destructor see it; a
        // stop that came during the connect interrupts at once.
        m_connection = &connection;
        m_dirty = true;
        m_lost = false;
        if (m_stopping) {
            connection.interrupt();
        }
    }
    connection.setLostHandler([this] { wake(&SoundServerMonitor::m_lost); });
    bool subscribed = false;
    {
        PulseConnection::Lock lock(connection);
        pa_context_set_subscribe_callback(
            connection.context(),
            [](pa_context*, pa_subscription_event_type_t, uint32_t, void* userdata) {
                // Events only set m_dirty; those that arrive before the loop wakes make a single
                // re-read on the monitor's thread.
                static_cast<SoundServerMonitor*>(userdata)->wake(&SoundServerMonitor::m_dirty);
            },
            this);
        pa_operation* operation = pa_context_subscribe(
            connection.context(),
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER | PA_SUBSCRIPTION_MASK_SOURCE |
                                                PA_SUBSCRIPTION_MASK_SINK),
            nullptr, nullptr);
        // Without a subscription no change would arrive, so a null operation counts as broken.
        if (operation != nullptr) {
            subscribed = true;
            pa_operation_unref(operation);
        }
    }
    // The connection may have broken before the lost handler was in place.
    bool broken = !subscribed || connection.isLost();
    // m_dirty was set on entry, so the first pass reads the snapshot at once.
    while (!broken) {
        std::unique_lock lock(m_mutex);
        m_wakeUp.wait(lock, [&] { return m_stopping || m_lost || m_dirty || !m_reads.empty(); });
        if (m_stopping || m_lost) {
            break;
        }
        auto reads = std::move(m_reads);
        m_reads.clear();
        const bool dirty = std::exchange(m_dirty, false);
        lock.unlock();
        for (const auto& read : reads) {
            // Reads are served outside m_mutex, so new reads, lookNow and the destructor are not
            // held up meanwhile.
            read->set_value(readMonitor(connection));
        }
        if (dirty) {
            // Events that arrive while we read set the flag again, so none is missed.
            auto snapshot = readSnapshot(connection);
            if (snapshot) {
                publish(std::move(*snapshot));
            } else {
                // A server that no longer answers is treated as gone: reconnecting says whether
                // it is.
                broken = true;
            }
        }
    }
    {
        // The callback points at this monitor, so it is removed before the connection, which run
        // destroys next, goes away.
        PulseConnection::Lock lock(connection);
        pa_context_set_subscribe_callback(connection.context(), nullptr, nullptr);
    }
    connection.setLostHandler(nullptr);
    std::lock_guard lock(m_mutex);
    // Cleared last, so the destructor can still interrupt the connection while its callbacks are
    // removed.
    m_connection = nullptr;
}

std::expected<SoundServerSnapshot, SoundServerError>
SoundServerMonitor::readSnapshot(PulseConnection& connection) {
    auto sources = connection.sources();
    if (!sources) {
        return std::unexpected(sources.error());
    }
    auto monitor = readMonitor(connection);
    if (!monitor) {
        return std::unexpected(monitor.error());
    }
    SoundServerSnapshot snapshot;
    // A snapshot is only read over an accepted connection, so microphone access is authorized
    // here.
    snapshot.microphoneAccess = SoundServerAccess::authorized;
    snapshot.systemAudioAccess = systemAudioAccessForMonitor(*monitor);
    for (auto& source : *sources) {
        // Monitor sources capture what a sink plays, so they stay out of the microphone list.
        if (!source.isMonitor) {
            snapshot.microphones.push_back(std::move(source));
        }
    }
    snapshot.defaultSinkMonitor = std::move(*monitor);
    return snapshot;
}

void SoundServerMonitor::publish(SoundServerSnapshot snapshot) {
    {
        std::lock_guard lock(m_snapshotMutex);
        // The first publish always reaches onChange, even when it equals the default snapshot.
        const bool firstLook = !std::exchange(m_looked, true);
        if (firstLook) {
            m_lookTaken.notify_all();
        }
        if (m_snapshot == snapshot && !firstLook) {
            return;
        }
        m_snapshot = std::move(snapshot);
    }
    // onChange runs after m_snapshotMutex is released, so it may call snapshot() without
    // deadlocking.
    if (m_options.onChange) {
        m_options.onChange();
    }
}

void SoundServerMonitor::wake(bool SoundServerMonitor::*flag) {
    {
        std::lock_guard lock(m_mutex);
        // Set under m_mutex before the notify, so a waiter's predicate cannot miss it.
        this->*flag = true;
    }
    m_wakeUp.notify_all();
}

} // namespace vz
