#pragma once

#include "platform/pulse/AudioCaptureBackend.h"
#include "platform/pulse/AudioPacketQueue.h"
#include "platform/pulse/SharedSampleClock.h"
#include "platform/pulse/SoundServerError.h"

#include <deque>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <vector>

struct pa_stream;

namespace vz {

class PulseConnection;

// One record stream of the sound server. Its callbacks run on the server's thread and do no
// more than copy the samples into the queue, stamped on the recording's shared clock. A hole in
// the delivered audio moves the time line on (the writers fill it with silence); only an
// unexpected end of the stream fails the queue. Packets that came late wait here until the clock
// knows their place (SharedSampleClock), and go to the queue, in order, before it closes or fails.
class PulseRecordStream {
public:
    // Samples arrive as 32-bit floats; the server converts rate and channels for us.
    static std::expected<std::unique_ptr<PulseRecordStream>, SoundServerError>
    open(PulseConnection& connection, const CaptureStreamRequest& request, const SharedSampleClock& clock,
         AudioPacketQueue& queue);

    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Hands the packets held back to the queue first, then disconnects; no callback of this
    // stream runs after it returns.
    void stop();
    // Hands the packets held back to the queue, placed as their arrivals so far tell. Only on the
    // server's thread or under the connection's lock; for a queue about to fail.
    void releaseHeld();

private:
    PulseRecordStream(PulseConnection& connection, const CaptureStreamRequest& request,
                      const SharedSampleClock& clock, AudioPacketQueue& queue);

    // The server's callbacks, guarded: what the work inside throws fails the stream.
    static void onState(pa_stream* stream, void* userdata);
    static void onRead(pa_stream* stream, std::size_t bytes, void* userdata);
    void stateChanged(pa_stream* stream);
    void readAvailable(pa_stream* stream);
    void failFromCallback(const std::exception_ptr& failure) noexcept;
    // Pushes the oldest held packets, one for each timestamp.
    void push(const std::vector<double>& stamps);

    PulseConnection& m_connection;
    CaptureStreamRequest m_request;
    const SharedSampleClock& m_clock;
    AudioPacketQueue& m_queue;
    SharedSampleClock::StreamPosition m_position;
    std::deque<CapturePacket> m_held; // touched under the main loop's lock
    std::size_t m_frameBytes;
    pa_stream* m_stream = nullptr;
    bool m_ready = false;    // set under the connection's wait lock
    bool m_ended = false;    // likewise
    bool m_stopping = false; // touched under the main loop's lock
    bool m_failed = false;   // a callback threw; likewise
};

} // namespace vz
