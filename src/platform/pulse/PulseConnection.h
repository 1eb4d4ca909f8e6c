#pragma once

#include "platform/pulse/SoundServerError.h"
#include "platform/pulse/SoundSource.h"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace vz {

// One client connection to the sound server on libpulse's threaded main loop. Requests block
// the caller until the server answers, the connection breaks, or the time limit passes, so no
// request can hang. Works with PulseAudio and with PipeWire's PulseAudio server.
//
// Thread safety: every public operation may be called from any thread except the server's own
// (its callbacks); the connection lives until its owner destroys it.
class PulseConnection {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

    struct ServerDefaults {
        std::string defaultSinkName;   // empty when the server has no output
        std::string defaultSourceName; // empty when the server has no input
    };

    // Connects to the server the environment names (PULSE_SERVER, else the user's own), never
    // starting one.
    static std::expected<std::unique_ptr<PulseConnection>, SoundServerError>
    connect(const std::string& clientName, std::chrono::milliseconds timeout = kDefaultTimeout);

    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    std::expected<ServerDefaults, SoundServerError> serverDefaults();
    std::expected<std::vector<SoundSource>, SoundServerError> sources();
    // The monitor source of a sink; none when the sink does not exist or has no monitor.
    std::expected<std::optional<std::string>, SoundServerError> monitorOfSink(const std::string& sinkName);

    // Called once, on the server's thread with its lock held, when an established connection
    // breaks. It must only hand the news on.
    void setLostHandler(std::function<void()> handler);
    bool isLost() const;
    // Gives up on the connection from another thread: every waiting request ends at once as if
    // the connection had broken, and so do later ones. The lost handler is not called.
    void interrupt();

    std::chrono::milliseconds timeout() const { return m_timeout; }

    // For the record streams of this connection.
    pa_threaded_mainloop* mainLoop() const { return m_loop; }
    pa_context* context() const { return m_context; }
    // Wakes every caller waiting for an answer; callbacks call it after changing state.
    void notifyWaiters();
    // Sets a flag that a waiter checks, under the wait lock, and wakes the waiters.
    void complete(bool& flag);
    // Reads such a flag under the wait lock.
    bool flag(const bool& flag) const;
    // Waits until `done()` holds (checked under the wait lock), the connection breaks, or the
    // time limit passes. True when `done()` held.
    bool waitUntil(const std::function<bool()>& done);
    // The server's last error, as an error of ours.
    SoundServerError lastError(SoundServerError::Case fallback) const;

    // Holds the main loop's lock for a scope.
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_loop;
    };

private:
    explicit PulseConnection(std::chrono::milliseconds timeout) : m_timeout(timeout) {}

    static void onContextState(pa_context* context, void* userdata);
    // `state` is a pa_context_state_t.
    void contextStateChanged(int state);
    // Waits for an operation that the callback marks done through `done`, then releases it;
    // an operation still pending at the time limit is cancelled so its callback never runs.
    // Fails with connectionLost when the request could not be made or the connection broke,
    // and with timedOut when the server did not answer in time.
    std::expected<void, SoundServerError> finishOperation(pa_operation* operation, const bool& done);

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    std::chrono::milliseconds m_timeout;

    mutable std::mutex m_waitMutex; // guards the fields below
    std::condition_variable m_waitChanged;
    bool m_ready = false;
    bool m_broken = false;
    std::function<void()> m_lostHandler;
};

} // namespace vz
