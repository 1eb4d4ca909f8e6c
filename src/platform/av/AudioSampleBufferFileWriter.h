#pragma once

#include "platform/av/AudioFileWriterError.h"
#include "platform/av/AudioSampleBuffer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vz {

// Writes one stream of sample buffers into an AAC file (.m4a) at 128 kb/s, taking rate and
// channel count from the first buffer. The file is a fragmented MPEG-4 with fragments of about
// one second, so a process killed while writing leaves a file that plays up to its last fragment.
//
// Threads: append() is called from one capture thread only; it never blocks on encoding or disk,
// which happen on the writer's own thread. finish() is called once the last append() returned.
class AudioSampleBufferFileWriter {
public:
    class Segment;

    static constexpr int kBitRate = 128000;
    static constexpr int kMinimumSampleRateHz = 44100;
    // How much audio may wait for the encoder before a real-time writer starts dropping buffers.
    static constexpr double kQueueCapacitySeconds = 8;

    // Removes whatever file is at `outputPath` (a failure to remove it is ignored). A real-time
    // writer drops buffers that arrive while its queue is full; an offline writer (tools and
    // benchmarks feeding stored audio) waits for room instead.
    AudioSampleBufferFileWriter(std::filesystem::path outputPath, std::string label,
                                bool expectsRealTimeInput = true);
    ~AudioSampleBufferFileWriter();

    AudioSampleBufferFileWriter(const AudioSampleBufferFileWriter&) = delete;
    AudioSampleBufferFileWriter& operator=(const AudioSampleBufferFileWriter&) = delete;

    // Takes one buffer; never fails. A buffer without audio is ignored; the first buffer with
    // audio opens the file (if it cannot, that buffer is dropped and the next one tries again).
    // A buffer a real-time writer has no room for is counted and written as silence of the same
    // length ahead of the next one, so the file keeps the time line of what it was given.
    void append(const AudioSampleBuffer& buffer);

    // Completes the file. A writer that never accepted a buffer leaves no file; it fails only if
    // it could not open its file for a buffer with audio (buffers without a format are no error). Calling it
    // again returns the first call's outcome and touches nothing.
    std::expected<void, AudioFileWriterError> finish();

    // At least one buffer was accepted for writing.
    bool didAppendSample() const { return m_didAppendSample.load(); }

    // The first failure while recording: the file could not be opened or written. Cheap enough
    // to ask after every append(); called from the capture thread, like append().
    std::optional<AudioFileWriterError> failure();

    // Buffers the queue had no room for, each replaced by silence.
    std::size_t droppedBufferCount() const { return m_droppedBuffers.load(); }

    const std::filesystem::path& outputPath() const { return m_outputPath; }
    const std::string& label() const { return m_label; }

    // Opens a second file that receives the same encoded audio as this one, starting at the
    // encoder frame boundary at or just before the next appended buffer, until endSegment() or
    // the next beginSegment(). The audio is encoded once for both files. The segment's file is
    // laid out as this writer lays out a file of its own: it starts with one encoder frame
    // before its first sample (there the encoder's start-up frame, here the frame that primes
    // the decoder), so its samples sit where an own writer's would. Called from the capture
    // thread, like append().
    std::shared_ptr<Segment> beginSegment(std::filesystem::path outputPath, std::string label);
    // Ends the open segment at the encoder frame boundary at or just before the next appended
    // buffer. Does nothing without an open segment.
    void endSegment();

private:
    struct Encoder;
    // An entry of the hand-over queue: a buffer, or the start or end of a segment.
    struct QueueItem {
        AudioSampleBuffer buffer;
        std::shared_ptr<Segment> beginsSegment;
        bool endsSegment = false;
        std::size_t silenceFrames = 0; // frames of silence in the input format, for dropped buffers
    };

    std::expected<void, AudioFileWriterError> prepareWriter(const AudioSampleBuffer& buffer);
    void encodeLoop();
    // Ends the encoding after a failure: the file and the segments waiting fail with `status`.
    void stopEncoding(int status);
    void stopEncodingThread();
    void enqueueMarker(QueueItem item);
    void enqueuePendingSilence(); // under m_mutex
    int encodeSilence(std::size_t frames);
    void releaseAllSegments();

    const std::filesystem::path m_outputPath;
    const std::string m_label;
    const bool m_expectsRealTimeInput;

    std::unique_ptr<Encoder> m_encoder; // made from the first usable buffer
    std::atomic<bool> m_didAppendSample{false};
    std::optional<AudioFileWriterError> m_prepareFailure; // while no file could be opened
    std::size_t m_pendingSilenceFrames = 0;               // dropped, not yet queued as silence
    std::atomic<std::size_t> m_droppedBuffers{0};

    // Hand-over from the capture thread to the encoding thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QueueItem> m_queue;
    std::size_t m_queuedFrames = 0;
    std::optional<std::size_t> m_roomWanted; // set while an offline append waits for room
    bool m_inputFinished = false;
    std::optional<AudioFileWriterError> m_failure; // set by the encoding thread
    std::atomic<bool> m_failed{false};             // m_failure is set
    bool m_encoderFailed = false;                  // nothing more can be encoded

    std::shared_ptr<Segment> m_openSegment; // the capture thread's view
    std::size_t m_openSegmentFrames = 0;    // frames accepted while it was open
    std::jthread m_encodingThread;

    std::optional<std::expected<void, AudioFileWriterError>> m_finishResult;
};

// A file fed by another writer's encoder (see beginSegment()). Its finish() waits until the
// source writer has written the segment's last packet: the next segment began one encoder frame
// later, or the source writer finished.
class AudioSampleBufferFileWriter::Segment {
public:
    Segment(std::filesystem::path outputPath, std::string label);
    ~Segment();
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    // Completes the file, as the writer's finish() does: a segment that got no buffer leaves no
    // file; calling it again returns the first call's outcome.
    std::expected<void, AudioFileWriterError> finish();

    // At least one buffer was accepted for writing while this segment was open.
    bool didAppendSample() const { return m_didAppendSample.load(); }

    const std::filesystem::path& outputPath() const { return m_outputPath; }
    const std::string& label() const { return m_label; }

private:
    friend class AudioSampleBufferFileWriter;
    struct Output;

    void release(std::optional<AudioFileWriterError> failure = std::nullopt);

    const std::filesystem::path m_outputPath;
    const std::string m_label;
    std::atomic<bool> m_didAppendSample{false};
    std::optional<AudioFileWriterError> m_prepareFailure; // while no file could be opened
    std::size_t m_pendingSilenceFrames = 0;               // dropped, not yet queued as silence
    std::atomic<std::size_t> m_droppedBuffers{0};
    std::unique_ptr<Output> m_output; // the encoding thread's until released

    std::mutex m_mutex;
    std::condition_variable m_releasedChanged;
    bool m_released = false;
    std::optional<std::expected<void, AudioFileWriterError>> m_finishResult;
};

} // namespace vz
