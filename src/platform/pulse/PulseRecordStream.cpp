/*
 * Records one source through a libpulse stream in native-endian 32-bit float at the request's rate
 * and channel count, and turns each readable fragment into a CapturePacket. Packets wait in m_held
 * until m_position assigns them timestamps through stamp or release. push then pairs each
 * timestamp with the oldest held packet and queues it. Callbacks run on the loop thread with the
 * loop lock held. open blocks until the stream is ready or has ended. stop and the failure paths
 * release held packets before anything else is queued.
 */
#include "platform/pulse/PulseRecordStream.h"

#include "core/base/WorkGuard.h"
#include "platform/pulse/PulseConnection.h"

#include <pulse/pulseaudio.h>

namespace vz {

namespace {
// Packets of about a tenth of a second: few wake-ups, and still ten level readings a second.
constexpr pa_usec_t kFragmentMicroseconds = 100'000;
} // namespace

// Example: a stereo request gives 2 × 4 = 8 bytes per frame. A channel count of zero or less is
// treated as one here, though open rejects such requests first.
PulseRecordStream::PulseRecordStream(PulseConnection& connection, const CaptureStreamRequest& request,
                                     const SharedSampleClock& clock, AudioPacketQueue& queue)
    : m_connection(connection), m_request(request), m_clock(clock), m_queue(queue),
      m_position(request.sampleRateHz),
      m_frameBytes(sizeof(float) * static_cast<std::size_t>(request.channels > 0 ? request.channels : 1)) {}

std::expected<std::unique_ptr<PulseRecordStream>, SoundServerError>
PulseRecordStream::open(PulseConnection& connection, const CaptureStreamRequest& request,
                        const SharedSampleClock& clock, AudioPacketQueue& queue) {
    // libpulse accepts at most PA_CHANNELS_MAX channels, so counts outside 1 to PA_CHANNELS_MAX
    // and rates below 1 are refused before any stream exists.
    if (request.channels < 1 || request.channels > static_cast<int>(PA_CHANNELS_MAX) ||
        request.sampleRateHz < 1) {
        return std::unexpected(SoundServerError(SoundServerError::Case::streamFailed, "unsupported format"));
    }
    // self is declared before the Lock below, so on the early returns the lock is released first,
    // and the destructor can then take it again to free the stream.
    std::unique_ptr<PulseRecordStream> self(new PulseRecordStream(connection, request, clock, queue));
    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_FLOAT32NE;
    sampleSpec.rate = static_cast<std::uint32_t>(request.sampleRateHz);
    sampleSpec.channels = static_cast<std::uint8_t>(request.channels);
    pa_channel_map map;
    // The default channel map for this count fills in each channel's position.
    pa_channel_map_init_extend(&map, sampleSpec.channels, PA_CHANNEL_MAP_DEFAULT);

    const char* streamName = request.kind == CaptureStreamKind::systemAudio ? "System audio" : "Microphone";
    {
        PulseConnection::Lock lock(connection);
        self->m_stream = pa_stream_new(connection.context(), streamName, &sampleSpec, &map);
        if (self->m_stream == nullptr) {
            return std::unexpected(connection.lastError(SoundServerError::Case::streamFailed));
        }
        pa_stream_set_state_callback(self->m_stream, &PulseRecordStream::onState, self.get());
        pa_stream_set_read_callback(self->m_stream, &PulseRecordStream::onRead, self.get());

        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        // Example: at 48000 Hz stereo float, 100 ms is 4800 frames of 8 bytes, so fragsize is
        // 38400 bytes. The fields set to -1 are left to the server.
        attributes.fragsize =
            static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentMicroseconds, &sampleSpec));
        attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        // A chosen source is kept: if it goes away the recording fails instead of silently
        // continuing from another device. The default source may follow the default.
        if (!request.sourceName.empty()) {
            flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
        }
        // A null device makes the server record from its default source.
        const char* device = request.sourceName.empty() ? nullptr : request.sourceName.c_str();
        if (pa_stream_connect_record(self->m_stream, device, &attributes, flags) < 0) {
            return std::unexpected(connection.lastError(SoundServerError::Case::streamFailed));
        }
    }
    auto* raw = self.get();
    // Both flags are set through complete in stateChanged, so reading them inside waitUntil's
    // predicate, under the wait mutex, is consistent.
    const bool ready = connection.waitUntil([raw] { return raw->m_ready || raw->m_ended; });
    // Checks go from broadest to narrowest: a lost connection first, then the time limit, and
    // otherwise the stream's own failure as libpulse reports it.
    if (!ready || !self->m_ready) {
        if (connection.isLost()) {
            return std::unexpected(SoundServerError(SoundServerError::Case::connectionLost));
        }
        if (!ready) {
            return std::unexpected(SoundServerError(SoundServerError::Case::timedOut));
        }
        return std::unexpected(connection.lastError(SoundServerError::Case::streamFailed));
    }
    return self;
}

// Callbacks are detached under the loop lock so that none can run into a dying object. After stop,
// the stream is usually past READY and the disconnect is skipped.
PulseRecordStream::~PulseRecordStream() {
    if (m_stream == nullptr) {
        return;
    }
    PulseConnection::Lock lock(m_connection);
    m_stopping = true;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY ||
        pa_stream_get_state(m_stream) == PA_STREAM_CREATING) {
        pa_stream_disconnect(m_stream);
    }
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseRecordStream::stop() {
    if (m_stream == nullptr) {
        return;
    }
    PulseConnection::Lock lock(m_connection);
    // A second stop neither releases nor disconnects again.
    if (m_stopping) {
        return;
    }
    // Held packets are released while m_stopping is still false so that they reach the queue. The
    // state callback stays attached, and m_stopping keeps the coming TERMINATED state from queuing
    // a failure.
    releaseHeld();
    m_stopping = true;
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY) {
        pa_stream_disconnect(m_stream);
    }
}

// A throw from the state handling does not unwind into libpulse; it ends the stream through
// failFromCallback.
void PulseRecordStream::onState(pa_stream* stream, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    WorkGuard::run([&] { self->stateChanged(stream); },
                   [&](const std::exception_ptr& failure) { self->failFromCallback(failure); });
}

void PulseRecordStream::onRead(pa_stream* stream, std::size_t, void* userdata) {
    auto* self = static_cast<PulseRecordStream*>(userdata);
    WorkGuard::run([&] { self->readAvailable(stream); },
                   [&](const std::exception_ptr& failure) { self->failFromCallback(failure); });
}

void PulseRecordStream::failFromCallback(const std::exception_ptr& failure) noexcept {
    // The server's thread goes on; the packets stop and the recording ends with the cause. Should
    // even that fail (no memory for the words), the stream still ends, without them.
    m_failed = true;
    WorkGuard::run([&] { releaseHeld(); }, [](const std::exception_ptr&) {});
    WorkGuard::run(
        [&] {
            m_queue.fail(
                SoundServerError(SoundServerError::Case::streamFailed, WorkGuard::describe(failure)));
        },
        [&](const std::exception_ptr&) {
            WorkGuard::run([&] { m_queue.fail(SoundServerError(SoundServerError::Case::streamFailed)); },
                           [](const std::exception_ptr&) {});
        });
}

void PulseRecordStream::stateChanged(pa_stream* stream) {
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // This wakes open's wait.
        m_connection.complete(m_ready);
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED: {
        // A stream that ends before it was ready is reported by open, and one that ends during
        // stop is expected, so only a stream that ended unasked fails the recording. Example: a
        // chosen source is unplugged under PA_STREAM_DONT_MOVE while the context stays READY,
        // which queues streamFailed "the stream from <name> ended".
        const bool wasReady = m_connection.flag(m_ready);
        // m_ended lets open stop waiting when the stream fails during setup.
        m_connection.complete(m_ended);
        if (wasReady && !m_stopping) {
            releaseHeld();
            const bool lost = pa_context_get_state(m_connection.context()) != PA_CONTEXT_READY;
            const std::string source = m_request.sourceName.empty() ? "default source" : m_request.sourceName;
            m_queue.fail(lost ? SoundServerError(SoundServerError::Case::connectionLost)
                              : SoundServerError(SoundServerError::Case::streamFailed,
                                                 "the stream from " + source + " ended"));
        }
        break;
    }
    default:
        break;
    }
}

void PulseRecordStream::readAvailable(pa_stream* stream) {
    // Reading continues until nothing is readable, the stream stops, or a callback failed.
    while (!m_stopping && !m_failed && pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0) {
            releaseHeld();
            m_queue.fail(m_connection.lastError(SoundServerError::Case::streamFailed));
            return;
        }
        // A peek of zero bytes means no fragment is available, and there is nothing to drop.
        if (bytes == 0) {
            return;
        }
        // Example: 38400 bytes of stereo float is 4800 frames. Trailing bytes that do not form a
        // whole frame are neither copied nor counted.
        const std::uint64_t frames = bytes / m_frameBytes;
        if (data == nullptr) {
            // A hole is not the end of the recording: the time line moves past it, and the
            // writers fill the jump in the next packet's timestamp with silence.
            pa_stream_drop(stream);
            m_position.skip(frames);
            continue;
        }
        // The fragment is dropped however the copy ends, so a copy that throws leaves the
        // stream where the next read expects it.
        struct DropOnExit {
            pa_stream* stream;
            ~DropOnExit() { pa_stream_drop(stream); }
        } dropOnExit{stream};
        // The arrival time is taken before the copy, so the copy's duration does not shift the
        // stamp.
        const double arrivalSeconds = m_clock.secondsSinceOrigin();
        CapturePacket packet;
        packet.kind = m_request.kind;
        packet.buffer.sampleRateHz = m_request.sampleRateHz;
        packet.buffer.channels = m_request.channels;
        packet.buffer.sampleFormat = AudioSampleBuffer::SampleFormat::f32;
        const auto* first = static_cast<const std::uint8_t*>(data);
        packet.buffer.bytes.assign(first, first + frames * m_frameBytes);
        m_held.push_back(std::move(packet));
        // stamp may return no timestamps or several; the packet just held waits in m_held until
        // one is issued for it.
        push(m_position.stamp(frames, arrivalSeconds));
    }
}

void PulseRecordStream::releaseHeld() {
    // release yields timestamps for the packets still held, so each held packet is queued in
    // order.
    push(m_position.release());
}

void PulseRecordStream::push(const std::vector<double>& stamps) {
    for (const double stamp : stamps) {
        // Each timestamp takes the oldest held packet, so stamps and packets stay in arrival
        // order; m_held must hold at least as many packets as there are timestamps.
        CapturePacket packet = std::move(m_held.front());
        m_held.pop_front();
        packet.buffer.presentationTimeSeconds = stamp;
        m_queue.push(std::move(packet));
    }
}

} // namespace vz
