#pragma once

#include "media/capture/AudioCaptureError.h"
#include "media/capture/CaptureStreamChunkWriter.h"
#include "media/levels/RecorderLevelMeter.h"
#include "platform/av/AudioSampleBuffer.h"
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "platform/pulse/AudioCaptureBackend.h"
#include "platform/pulse/SoundServerError.h"

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace vz {

// Where a recording's packets go: every system-audio and microphone buffer is appended to the
// whole-recording file of its source and handed to the chunk writer, and the input level is
// reported.
//
// Short gaps in a stream's time line (a hole, a stall, a late start) are filled with silence in both
// the whole-recording file and the chunk, so each file keeps the recording's time line and the
// two sources stay aligned for mixing; longer jumps are left to the chunk writer, which starts a
// new chunk where the audio resumes.
//
// Threads: handle() and fail() run on the capture's audio thread only; finish() after the
// streams have stopped.
class CaptureStreamFileOutput {
public:
    using LevelHandler = std::function<void(double)>;
    using FailureHandler = std::function<void(const AudioCaptureError&)>;

    // A gap shorter than this is timing noise, not missing audio.
    static constexpr double kGapToleranceSeconds = 0.01;
    // Silence is written in pieces no longer than a capture packet, so chunk rotation cuts it
    // as precisely as it cuts audio.
    static constexpr double kSilencePieceSeconds = 0.1;

    enum class LevelMode {
        perBuffer,     // the RMS level of every buffer
        recorderMeter, // average and peak power every 0.08 s
    };

    CaptureStreamFileOutput(std::unique_ptr<AudioSampleBufferFileWriter> systemWriter,
                            std::unique_ptr<AudioSampleBufferFileWriter> microphoneWriter,
                            std::unique_ptr<CaptureStreamChunkWriter> chunkWriter, LevelHandler levelHandler,
                            LevelMode levelMode = LevelMode::perBuffer,
                            FailureHandler failureHandler = nullptr);
    ~CaptureStreamFileOutput();
    CaptureStreamFileOutput(const CaptureStreamFileOutput&) = delete;
    CaptureStreamFileOutput& operator=(const CaptureStreamFileOutput&) = delete;

    void handle(CaptureStreamKind kind, const AudioSampleBuffer& buffer);
    // The streams ended with an error; the first one is kept for the stop. The failure handler
    // hears of the first failure of the recording, this or a session file that cannot be written,
    // once.
    void fail(const SoundServerError& error);
    std::optional<SoundServerError> failure() const;

    // Finishes the system file, the microphone file and the chunk writer, in this order, each
    // even after an earlier one failed; returns the first failure. Calling it again finishes
    // nothing twice.
    std::expected<void, AudioCaptureError> finish();

    // Gaps in the streams' time lines filled with silence so far, and their total length.
    std::size_t gapCount() const { return m_gapCount; }
    double gapSeconds() const { return m_gapSeconds; }
    // Buffers the whole-recording writers had no room for (written as silence).
    std::size_t droppedBufferCount() const;

    // At least one buffer reached a whole-recording file.
    bool capturedAnySamples() const;

    // The capture error of a recording broken by the sound server or by a file it could not
    // write, with the fault that tells the user what happened.
    static AudioCaptureError serverFault(const SoundServerError& error);
    static AudioCaptureError writerFault(const AudioFileWriterError& error);

    // The RMS level of a buffer, times 3.5, at least 0.04 and at most 1; 0 when it cannot be
    // measured (no samples, a format other than 16-bit integers or 32-bit floats).
    static double rmsLevel(const AudioSampleBuffer& buffer);

private:
    void route(CaptureStreamKind kind, const AudioSampleBuffer& buffer);
    void fillGap(CaptureStreamKind kind, const AudioSampleBuffer& buffer);
    void report(const AudioCaptureError& error);

    std::unique_ptr<AudioSampleBufferFileWriter> m_systemWriter;
    std::unique_ptr<AudioSampleBufferFileWriter> m_microphoneWriter;
    std::unique_ptr<CaptureStreamChunkWriter> m_chunkWriter;
    LevelHandler m_levelHandler;
    LevelMode m_levelMode;
    RecorderLevelMeter m_meter;
    FailureHandler m_failureHandler;
    std::map<CaptureStreamKind, double> m_streamEnds; // elapsed seconds where each stream's audio ends
    std::size_t m_gapCount = 0;
    double m_gapSeconds = 0;
    std::optional<std::expected<void, AudioCaptureError>> m_finishResult;

    mutable std::mutex m_failureMutex;
    std::optional<SoundServerError> m_failure;
    bool m_failureReported = false;
};

} // namespace vz
