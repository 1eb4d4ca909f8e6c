/*
 * Opens a sound-server connection of its own for each query and each recording. For a recording it
 * keeps the connection, the record streams, the shared sample clock and the packet queue together
 * in one object that it hands to the caller. Streams push packets into the queue from the server's
 * thread, and one delivery thread, started only after every stream opened, pops them and calls the
 * recording's callbacks. Stopping happens once: streams stop, the lost handler is removed, the
 * queue closes, the thread is joined, and only then are the streams and the connection destroyed.
 */
#include "platform/pulse/PulseCaptureBackend.h"

#include "core/base/WorkGuard.h"
#include "platform/pulse/AudioPacketQueue.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseRecordStream.h"
#include "platform/pulse/SharedSampleClock.h"

#include <pthread.h>

#include <mutex>
#include <thread>
#include <variant>

namespace vz {

namespace {

// The running streams of one recording: the connection, its streams, the queue and the
// serial audio thread that alone calls the recording's callbacks.
class PulseActiveStreams : public ActiveCaptureStreams {
public:
    // The handler touches m_streams and m_queue, both of which are already constructed by the time
    // the body installs it.
    PulseActiveStreams(std::unique_ptr<PulseConnection> connection, CaptureStreamCallbacks callbacks)
        : m_connection(std::move(connection)), m_callbacks(std::move(callbacks)),
          m_queue(PulseCaptureBackend::kQueueCapacity) {
        // Runs on the server's thread with its lock held: the packets a stream held back go first.
        m_connection->setLostHandler([this] {
            for (auto& stream : m_streams) {
                stream->releaseHeld();
            }
            m_queue.fail(SoundServerError(SoundServerError::Case::connectionLost));
        });
    }

    ~PulseActiveStreams() override { stop(); }

    // Each stream gets the shared clock and queue by reference. A failed open leaves the streams
    // opened so far in the list, and stop, run from the destructor, ends them.
    std::expected<void, SoundServerError> open(const CaptureStreamRequest& request) {
        auto stream = PulseRecordStream::open(*m_connection, request, m_clock, m_queue);
        if (!stream) {
            return std::unexpected(stream.error());
        }
        // The lost handler reads the list on the server's thread.
        PulseConnection::Lock lock(*m_connection);
        m_streams.push_back(std::move(*stream));
        return {};
    }

    void startDelivery() {
        // Packets that streams queued while later requests were still opening are popped once this
        // thread runs.
        m_thread = std::thread([this] { deliver(); });
        // The name is kept short because Linux limits a thread's name to 15 characters.
        pthread_setname_np(m_thread.native_handle(), "vz-audio-meter");
    }

    void stop() override {
        // call_once makes the destructor's stop a no-op after an explicit stop, and a no-op for
        // concurrent callers once the first has finished.
        std::call_once(m_stopped, [this] {
            for (auto& stream : m_streams) {
                // Stopping each stream first releases its held packets and detaches its read
                // callback, so no new packets enter the queue after this loop.
                stream->stop();
            }
            // From here on a broken connection calls nothing that reaches the streams that are
            // about to be cleared.
            m_connection->setLostHandler(nullptr);
            {
                // A lost handler already under way holds the lock: it is done with the streams after this.
                PulseConnection::Lock barrier(*m_connection);
            }
            // deliverAll's loop ends only when pop yields nothing; the join below depends on the
            // close bringing that about.
            m_queue.close();
            if (m_thread.joinable()) {
                m_thread.join();
            }
            // Streams go before the connection because their destructors take the connection's
            // loop lock.
            m_streams.clear();
            m_connection.reset();
        });
    }

private:
    // What a handler throws ends the delivery and, like a stream that broke, the recording.
    void deliver() {
        WorkGuard::run([this] { deliverAll(); },
                       [this](const std::exception_ptr& failure) {
                           const SoundServerError error(SoundServerError::Case::streamFailed,
                                                        WorkGuard::describe(failure));
                           // onFailure runs guarded as well, so a throw from it is dropped and the
                           // thread still returns.
                           if (m_callbacks.onFailure) {
                               WorkGuard::run([&] { m_callbacks.onFailure(error); },
                                              [](const std::exception_ptr&) {});
                           }
                       });
    }

    void deliverAll() {
        // An error item does not end the loop: delivery goes on until the queue yields nothing,
        // and every error popped reaches onFailure.
        while (auto item = m_queue.pop()) {
            if (auto* packet = std::get_if<CapturePacket>(&*item)) {
                if (m_callbacks.onBuffer) {
                    m_callbacks.onBuffer(packet->kind, packet->buffer);
                }
            } else if (m_callbacks.onFailure) {
                m_callbacks.onFailure(std::get<SoundServerError>(*item));
            }
        }
    }

    std::unique_ptr<PulseConnection> m_connection;
    CaptureStreamCallbacks m_callbacks;
    SharedSampleClock m_clock;
    AudioPacketQueue m_queue;
    // Streams hold references to m_clock and m_queue; stop clears them before those members are
    // destroyed.
    std::vector<std::unique_ptr<PulseRecordStream>> m_streams;
    std::thread m_thread;
    std::once_flag m_stopped;
};

} // namespace

PulseCaptureBackend::PulseCaptureBackend(std::string clientName) : m_clientName(std::move(clientName)) {}

std::expected<std::optional<std::string>, SoundServerError> PulseCaptureBackend::systemAudioSourceName() {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto defaults = (*connection)->serverDefaults();
    if (!defaults) {
        return std::unexpected(defaults.error());
    }
    // The system audio source is the default sink's monitor. When the server has no default sink
    // the name is empty and monitorOfSink answers with no source, without asking the server.
    return (*connection)->monitorOfSink(defaults->defaultSinkName);
}

std::expected<std::vector<SoundSource>, SoundServerError> PulseCaptureBackend::microphones() {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto sources = (*connection)->sources();
    if (!sources) {
        return std::unexpected(sources.error());
    }
    std::vector<SoundSource> result;
    for (auto& source : *sources) {
        // Monitor sources mirror a sink's output, so they are left out here and only true inputs
        // remain.
        if (!source.isMonitor) {
            result.push_back(std::move(source));
        }
    }
    return result;
}

std::expected<std::unique_ptr<ActiveCaptureStreams>, SoundServerError>
PulseCaptureBackend::start(const std::vector<CaptureStreamRequest>& requests,
                           CaptureStreamCallbacks callbacks) {
    auto connection = PulseConnection::connect(m_clientName);
    if (!connection) {
        return std::unexpected(connection.error());
    }
    auto streams = std::make_unique<PulseActiveStreams>(std::move(*connection), std::move(callbacks));
    for (const auto& request : requests) {
        // Returning here destroys the partly built object, whose destructor stops the streams
        // opened so far. The delivery thread was never started, so the join is skipped.
        if (auto opened = streams->open(request); !opened) {
            return std::unexpected(opened.error());
        }
    }
    streams->startDelivery();
    return streams;
}

} // namespace vz
