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

namespace vz {

// Writes one stream of sample buffers into an AAC file (.m4a) at 128 kb/s, taking rate and
// channel count from the first buffer. The file is a fragmented MPEG-4 with fragments of about
// one second, so a process killed while writing leaves a file that plays up to its last fragment.
//
// Threads: append() is called from one capture thread only; it never blocks on encoding or disk,
// which happen on the writer's own thread. finish() is called once the last append() returned.
class AudioSampleBufferFileWriter {
public:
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
    void append(const AudioSampleBuffer& buffer);

    // Completes the file. A writer that never accepted a buffer leaves no file. Calling it again
    // returns the first call's outcome and touches nothing.
    std::expected<void, AudioFileWriterError> finish();

    // At least one buffer was accepted for writing.
    bool didAppendSample() const { return m_didAppendSample.load(); }

    const std::filesystem::path& outputPath() const { return m_outputPath; }
    const std::string& label() const { return m_label; }

private:
    struct Encoder;

    std::expected<void, AudioFileWriterError> prepareWriter(const AudioSampleBuffer& buffer);
    void encodeLoop();
    void stopEncodingThread();

    const std::filesystem::path m_outputPath;
    const std::string m_label;
    const bool m_expectsRealTimeInput;

    std::unique_ptr<Encoder> m_encoder; // made from the first usable buffer
    std::atomic<bool> m_didAppendSample{false};

    // Hand-over from the capture thread to the encoding thread.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<AudioSampleBuffer> m_queue;
    std::size_t m_queuedFrames = 0;
    std::optional<std::size_t> m_roomWanted; // set while an offline append waits for room
    bool m_inputFinished = false;
    std::optional<AudioFileWriterError> m_failure; // set by the encoding thread
    std::jthread m_encodingThread;

    std::optional<std::expected<void, AudioFileWriterError>> m_finishResult;
};

} // namespace vz
