/*
 * Wraps a libpulse threaded main loop and context. Callbacks run on the loop's thread, while
 * callers block on a condition variable until a flag set from a callback becomes true, the
 * connection breaks, or the timeout passes. Two locks cooperate. The loop's lock, through Lock,
 * serialises calls into libpulse with the loop thread. m_waitMutex guards the ready and broken
 * state, the lost handler, and every flag a waiter reads. Each query keeps its request on the
 * caller's stack and passes it as userdata. finishOperation cancels a pending operation under the
 * loop lock, so no callback touches that stack after the query returns.
 */
#include "platform/pulse/PulseConnection.h"

#include "core/base/WorkGuard.h"

#include <pulse/pulseaudio.h>

namespace vz {

PulseConnection::Lock::Lock(const PulseConnection& connection) : m_loop(connection.m_loop) {
    pa_threaded_mainloop_lock(m_loop);
}

PulseConnection::Lock::~Lock() {
    pa_threaded_mainloop_unlock(m_loop);
}

std::expected<std::unique_ptr<PulseConnection>, SoundServerError>
PulseConnection::connect(const std::string& clientName, std::chrono::milliseconds timeout) {
    // On each early return below the unique_ptr runs the destructor, which copes with a null loop
    // or a null context, so partial setup is torn down.
    std::unique_ptr<PulseConnection> connection(new PulseConnection(timeout));
    connection->m_loop = pa_threaded_mainloop_new();
    if (connection->m_loop == nullptr) {
        return std::unexpected(SoundServerError(SoundServerError::Case::serverUnavailable, "no main loop"));
    }
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, clientName.c_str());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "production");
    connection->m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(connection->m_loop),
                                                         clientName.c_str(), properties);
    pa_proplist_free(properties);
    if (connection->m_context == nullptr) {
        return std::unexpected(SoundServerError(SoundServerError::Case::serverUnavailable, "no context"));
    }
    // The state callback is installed before the loop starts and before connecting, so no state
    // change goes unseen.
    pa_context_set_state_callback(connection->m_context, &PulseConnection::onContextState, connection.get());
    if (pa_threaded_mainloop_start(connection->m_loop) < 0) {
        return std::unexpected(
            SoundServerError(SoundServerError::Case::serverUnavailable, "main loop did not start"));
    }
    {
        Lock lock(*connection);
        // The loop is already running here, so the connect call needs the loop lock.
        // PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server.
        if (pa_context_connect(connection->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            return std::unexpected(connection->lastError(SoundServerError::Case::serverUnavailable));
        }
    }
    // Example: a refused connection moves the context to FAILED, which sets m_broken. The wait
    // ends at once with false, the broken check below skips timedOut, and lastError maps
    // PA_ERR_CONNECTIONREFUSED to serverUnavailable.
    const bool settled = connection->waitUntil([&] { return connection->m_ready; });
    if (!settled) {
        // m_broken is written on the loop thread, so it is read under the wait mutex.
        std::lock_guard wait(connection->m_waitMutex);
        if (!connection->m_broken) {
            return std::unexpected(SoundServerError(SoundServerError::Case::timedOut));
        }
    }
    if (!connection->m_ready) {
        return std::unexpected(connection->lastError(SoundServerError::Case::serverUnavailable));
    }
    return connection;
}

PulseConnection::~PulseConnection() {
    if (m_loop == nullptr) {
        return;
    }
    // The state callback is cleared first, so the TERMINATED state from disconnecting never
    // reaches contextStateChanged or the lost handler.
    if (m_context != nullptr) {
        Lock lock(*this);
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    // This runs after the Lock scope has ended, because stopping waits for the loop thread to
    // finish and that thread needs the lock.
    pa_threaded_mainloop_stop(m_loop);
    pa_threaded_mainloop_free(m_loop);
}

void PulseConnection::onContextState(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseConnection*>(userdata);
    // On the server's thread, inside libpulse: nothing may unwind out of it.
    WorkGuard::run([&] { self->contextStateChanged(pa_context_get_state(context)); },
                   [](const std::exception_ptr&) {});
}

// The lost handler is taken out only when an established connection breaks for the first time. It
// therefore runs at most once, never for a connection that fails while connecting, and never after
// interrupt has already set m_broken.
void PulseConnection::contextStateChanged(int state) {
    std::function<void()> lost;
    {
        std::lock_guard wait(m_waitMutex);
        if (state == PA_CONTEXT_READY) {
            m_ready = true;
        } else if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
            if (m_ready && !m_broken) {
                lost = std::move(m_lostHandler);
                m_lostHandler = nullptr;
            }
            m_broken = true;
            m_ready = false;
        }
    }
    // The notification follows the mutex's release, and the handler runs outside the mutex, so it
    // can call isLost or setLostHandler without deadlocking.
    m_waitChanged.notify_all();
    if (lost) {
        // What the handler throws goes no further: the connection counts as lost all the same,
        // and every waiter has been woken.
        WorkGuard::run(lost, [](const std::exception_ptr&) {});
    }
}

void PulseConnection::setLostHandler(std::function<void()> handler) {
    std::lock_guard wait(m_waitMutex);
    m_lostHandler = std::move(handler);
}

bool PulseConnection::isLost() const {
    std::lock_guard wait(m_waitMutex);
    return m_broken;
}

// Only the wait state changes here; libpulse is not touched. Every waitUntil predicate also checks
// m_broken, so current and later waits end at once.
void PulseConnection::interrupt() {
    {
        std::lock_guard wait(m_waitMutex);
        m_broken = true;
    }
    m_waitChanged.notify_all();
}

void PulseConnection::notifyWaiters() {
    // Taking the lock orders the notification after the waiter's check of its condition.
    { std::lock_guard wait(m_waitMutex); }
    m_waitChanged.notify_all();
}

// Callbacks must set the flags a waiter reads through this method. A plain write could race the
// waiter's check under the mutex and leave it asleep until the timeout.
void PulseConnection::complete(bool& flag) {
    {
        std::lock_guard wait(m_waitMutex);
        flag = true;
    }
    m_waitChanged.notify_all();
}

bool PulseConnection::flag(const bool& flag) const {
    std::lock_guard wait(m_waitMutex);
    return flag;
}

// done() runs under the wait mutex. The result is done() rather than the wait's own outcome, so a
// request that finished just as the connection broke still counts as finished. Example: with the
// default 5000 ms and no answer, the call returns false after five seconds.
bool PulseConnection::waitUntil(const std::function<bool()>& done) {
    std::unique_lock wait(m_waitMutex);
    m_waitChanged.wait_for(wait, m_timeout, [&] { return done() || m_broken; });
    return done();
}

SoundServerError PulseConnection::lastError(SoundServerError::Case fallback) const {
    // Without a context the code is PA_ERR_UNKNOWN, which falls to the default case and yields the
    // caller's fallback case.
    const int code = m_context != nullptr ? pa_context_errno(m_context) : PA_ERR_UNKNOWN;
    const std::string text = pa_strerror(code);
    switch (code) {
    case PA_ERR_ACCESS:
    case PA_ERR_AUTHKEY:
        return {SoundServerError::Case::accessDenied, text};
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
        return {SoundServerError::Case::serverUnavailable, text};
    // Example: naming a source the server does not have gives PA_ERR_NOENTITY, which maps to
    // sourceMissing, together with libpulse's text.
    case PA_ERR_NOENTITY:
        return {SoundServerError::Case::sourceMissing, text};
    case PA_ERR_CONNECTIONTERMINATED:
    case PA_ERR_KILLED:
        return {SoundServerError::Case::connectionLost, text};
    case PA_ERR_TIMEOUT:
        return {SoundServerError::Case::timedOut, text};
    default:
        return {fallback, text};
    }
}

std::expected<void, SoundServerError> PulseConnection::finishOperation(pa_operation* operation,
                                                                       const bool& done) {
    // A null operation means the request never went out, and the context's errno says why.
    if (operation == nullptr) {
        return std::unexpected(lastError(SoundServerError::Case::connectionLost));
    }
    const bool finished = waitUntil([&] { return done; });
    {
        Lock lock(*this);
        if (!finished) {
            // Cancelled under the loop's lock: the callback, which would touch the caller's stack,
            // can no longer run.
            pa_operation_cancel(operation);
        }
        // The operation's reference is released whether it finished or was cancelled.
        pa_operation_unref(operation);
    }
    if (!finished) {
        // Broken takes precedence: a wait that ended because the connection broke reports
        // connectionLost, and anything else reports timedOut.
        return std::unexpected(isLost() ? SoundServerError(SoundServerError::Case::connectionLost)
                                        : SoundServerError(SoundServerError::Case::timedOut));
    }
    return {};
}

namespace {

// Each answer runs on the server's thread inside libpulse, so nothing may unwind out of it: what
// the work throws is kept in `thrown`, and the request ends with it once the answer is complete.
struct DefaultsRequest {
    // connection lets answer mark done through complete. done is read only under the wait mutex.
    // thrown keeps the description of the first exception from the work.
    PulseConnection* connection = nullptr;
    bool done = false;
    std::optional<std::string> thrown;
    PulseConnection::ServerDefaults defaults;
};

struct SourcesRequest {
    PulseConnection* connection = nullptr;
    bool done = false;
    std::optional<std::string> thrown;
    // Set when the list ends with a negative eol, that is, an error from the server rather than a
    // normal end.
    bool failed = false;
    std::vector<SoundSource> sources;
};

struct SinkMonitorRequest {
    PulseConnection* connection = nullptr;
    bool done = false;
    std::optional<std::string> thrown;
    std::optional<std::string> monitor;
};

// libpulse may hand out null strings; these become empty, so a server without a default sink
// yields an empty name.
std::string textOrEmpty(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// One call of an answer: its work, guarded. The first throw is kept and later items are skipped;
// `last` says whether libpulse calls no more for this request, which then completes.
template <class Request, class Work> void answer(Request* request, bool last, Work&& work) {
    // After a throw the work for later items is skipped, but the last call still completes the
    // request, so the waiter never waits for the timeout.
    if (!request->thrown) {
        WorkGuard::run(std::forward<Work>(work), [&](const std::exception_ptr& failure) {
            request->thrown = WorkGuard::describe(failure);
        });
    }
    if (last) {
        // complete locks a mutex, which can throw std::system_error, so it is guarded as well.
        WorkGuard::run([&] { request->connection->complete(request->done); },
                       [](const std::exception_ptr&) {});
    }
}

SoundServerError thrownError(const std::string& cause) {
    return SoundServerError(SoundServerError::Case::serverUnavailable, cause);
}

} // namespace

// The server-info callback is called once, so each call is the last; a null info leaves both
// default names empty.
std::expected<PulseConnection::ServerDefaults, SoundServerError> PulseConnection::serverDefaults() {
    DefaultsRequest request{this};
    pa_operation* operation = nullptr;
    {
        Lock lock(*this);
        // The request is sent under the loop lock, and request stays on this stack until
        // finishOperation has guaranteed the callback is finished or cancelled.
        operation = pa_context_get_server_info(
            m_context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* request = static_cast<DefaultsRequest*>(userdata);
                answer(request, true, [&] {
                    if (info != nullptr) {
                        request->defaults.defaultSinkName = textOrEmpty(info->default_sink_name);
                        request->defaults.defaultSourceName = textOrEmpty(info->default_source_name);
                    }
                });
            },
            &request);
    }
    if (auto finished = finishOperation(operation, request.done); !finished) {
        return std::unexpected(finished.error());
    }
    if (request.thrown) {
        return std::unexpected(thrownError(*request.thrown));
    }
    return request.defaults;
}

std::expected<std::vector<SoundSource>, SoundServerError> PulseConnection::sources() {
    SourcesRequest request{this};
    pa_operation* operation = nullptr;
    {
        Lock lock(*this);
        operation = pa_context_get_source_info_list(
            m_context,
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* request = static_cast<SourcesRequest*>(userdata);
                // The callback runs once per source and then once more with a non-zero eol; only
                // that final call completes the request.
                answer(request, eol != 0, [&] {
                    if (eol != 0) {
                        request->failed = eol < 0;
                        return;
                    }
                    // A source counts as a monitor when it mirrors a sink, that is, when
                    // monitor_of_sink is a valid index.
                    request->sources.push_back({textOrEmpty(info->name), textOrEmpty(info->description),
                                                info->monitor_of_sink != PA_INVALID_INDEX});
                });
            },
            &request);
    }
    if (auto finished = finishOperation(operation, request.done); !finished) {
        return std::unexpected(finished.error());
    }
    // A throw in the callback is checked before a failed listing, so it takes precedence.
    if (request.thrown) {
        return std::unexpected(thrownError(*request.thrown));
    }
    if (request.failed) {
        return std::unexpected(lastError(SoundServerError::Case::serverUnavailable));
    }
    return request.sources;
}

std::expected<std::optional<std::string>, SoundServerError>
PulseConnection::monitorOfSink(const std::string& sinkName) {
    if (sinkName.empty()) {
        return std::optional<std::string>();
    }
    SinkMonitorRequest request{this};
    pa_operation* operation = nullptr;
    {
        Lock lock(*this);
        operation = pa_context_get_sink_info_by_name(
            m_context, sinkName.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                auto* request = static_cast<SinkMonitorRequest*>(userdata);
                // A missing sink ends the list with an error: simply no monitor.
                answer(request, eol != 0, [&] {
                    // An end or an error call, eol non-zero, sets nothing, and neither does a
                    // monitor name that is null or empty, so these cases all return no monitor.
                    if (eol == 0 && info->monitor_source_name != nullptr &&
                        info->monitor_source_name[0] != '\0') {
                        request->monitor = std::string(info->monitor_source_name);
                    }
                });
            },
            &request);
    }
    if (auto finished = finishOperation(operation, request.done); !finished) {
        return std::unexpected(finished.error());
    }
    if (request.thrown) {
        return std::unexpected(thrownError(*request.thrown));
    }
    return request.monitor;
}

} // namespace vz
