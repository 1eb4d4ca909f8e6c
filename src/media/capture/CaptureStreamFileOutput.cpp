/*
 * Takes each captured buffer of both streams, pads short gaps on the time line with silence, feeds
 * the buffer first to the chunk writer and then to the whole-recording writer of its source, and
 * reports the input level. Sound-server errors (fail) and writer errors become one
 * AudioCaptureError, passed to the failure handler at most once; a mutex guards that state.
 * finish() finishes both whole-recording writers and then the chunk writer, and caches the result
 * so later calls return it. The destructor releases the writers before the chunk writer.
 */
#include "media/capture/CaptureStreamFileOutput.h"

#include "media/capture/AudioSilence.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vz {

CaptureStreamFileOutput::CaptureStreamFileOutput(
    std::unique_ptr<AudioSampleBufferFileWriter> systemWriter,
    std::unique_ptr<AudioSampleBufferFileWriter> microphoneWriter,
    std::unique_ptr<CaptureStreamChunkWriter> chunkWriter, LevelHandler levelHandler, LevelMode levelMode,
    FailureHandler failureHandler)
    : m_systemWriter(std::move(systemWriter)), m_microphoneWriter(std::move(microphoneWriter)),
      m_chunkWriter(std::move(chunkWriter)), m_levelHandler(std::move(levelHandler)), m_levelMode(levelMode),
      m_meter(m_levelHandler), m_failureHandler(std::move(failureHandler)) {
    if (m_chunkWriter) {
        // Chunk files are cut from the whole-recording files' encoders: each source is encoded once.
        m_chunkWriter->shareEncoders(m_systemWriter.get(), m_microphoneWriter.get());
    }
}

CaptureStreamFileOutput::~CaptureStreamFileOutput() {
    // The chunk files' last packets come from the whole-recording writers: those finish first.
    m_systemWriter.reset();
    m_microphoneWriter.reset();
    m_chunkWriter.reset();
}

void CaptureStreamFileOutput::handle(CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
    if (buffer.bytes.empty()) {
        return;
    }
    // The silence is routed before the buffer, so it sits in the files ahead of the audio that
    // came after the gap.
    fillGap(kind, buffer);
    route(kind, buffer);

    // rmsLevel returns 0 only when it read no samples, so only buffers of an unknown format are
    // left unreported.
    if (m_levelMode == LevelMode::recorderMeter) {
        m_meter.add(buffer);
    } else if (const double level = rmsLevel(buffer); level > 0 && m_levelHandler) {
        m_levelHandler(level);
    }
}

void CaptureStreamFileOutput::route(CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
    // The chunk writer first: when this buffer starts a new chunk, the whole-recording writer
    // must learn it before the buffer.
    if (m_chunkWriter) {
        m_chunkWriter->append(kind, buffer);
    }
    auto& writer = kind == CaptureStreamKind::systemAudio ? m_systemWriter : m_microphoneWriter;
    if (writer) {
        writer->append(buffer);
        // A session file that cannot be written is a broken recording: known now, not at the stop.
        if (auto failure = writer->failure()) {
            // report() lets through only the first failure, so a writer that keeps failing on each
            // buffer calls the handler once.
            report(writerFault(*failure));
        }
    }
}

void CaptureStreamFileOutput::report(const AudioCaptureError& error) {
    {
        std::lock_guard lock(m_failureMutex);
        // The first report wins, whether it came from the server or from a writer. The handler
        // runs outside the lock.
        if (m_failureReported) {
            return;
        }
        m_failureReported = true;
    }
    if (m_failureHandler) {
        m_failureHandler(error);
    }
}

void CaptureStreamFileOutput::fillGap(CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
    if (!m_chunkWriter || !buffer.presentationTimeSeconds || buffer.sampleRateHz <= 0) {
        return;
    }
    const double elapsed = m_chunkWriter->elapsedOffset(buffer);
    // Each stream's end is measured on its own, and a stream's first buffer counts from 0. So a
    // microphone that starts 2 s after the system audio gets 2 s of silence at its start.
    const double end = m_streamEnds.contains(kind) ? m_streamEnds[kind] : 0.0;
    const double gap = elapsed - end;
    // The end is updated before any filling. The silence goes through route(), not fillGap(), so
    // it is never measured again.
    m_streamEnds[kind] = std::max(end, elapsed + buffer.durationSeconds());
    // Gaps beyond the filled-gap limit are left alone, because the chunk writer then starts a new
    // chunk where the audio resumes.
    if (gap <= kGapToleranceSeconds || gap > CaptureStreamChunkWriter::kLargestFilledGapSeconds) {
        return;
    }
    ++m_gapCount;
    m_gapSeconds += gap;
    // Example: a 0.5 s gap at 48000 Hz is 24000 frames, written in pieces of kSilencePieceSeconds
    // each, starting at the buffer's time minus 0.5.
    auto missingFrames = static_cast<std::size_t>(std::llround(gap * buffer.sampleRateHz));
    const auto pieceFrames =
        static_cast<std::size_t>(std::llround(kSilencePieceSeconds * buffer.sampleRateHz));
    double time = *buffer.presentationTimeSeconds - gap;
    while (missingFrames > 0) {
        // The minimum of 1 frame keeps the loop moving when the piece size rounds to zero at very
        // low rates.
        const std::size_t frames = std::min(missingFrames, std::max<std::size_t>(1, pieceFrames));
        route(kind, AudioSilence::make(buffer, time, frames));
        time += static_cast<double>(frames) / buffer.sampleRateHz;
        missingFrames -= frames;
    }
}

void CaptureStreamFileOutput::fail(const SoundServerError& error) {
    {
        std::lock_guard lock(m_failureMutex);
        // Only the first server error is kept for failure(). Its report is still dropped if a
        // writer fault was reported first.
        if (m_failure) {
            return;
        }
        m_failure = error;
    }
    report(serverFault(error));
}

AudioCaptureError CaptureStreamFileOutput::serverFault(const SoundServerError& error) {
    // Connection-level errors mean the server was lost; every other case means a stream ended or
    // was refused.
    switch (error.kind()) {
    case SoundServerError::Case::serverUnavailable:
    case SoundServerError::Case::timedOut:
    case SoundServerError::Case::connectionLost:
        return AudioCaptureError::interrupted(error.description(), AudioCaptureError::Fault::soundServerLost);
    case SoundServerError::Case::accessDenied:
    case SoundServerError::Case::sourceMissing:
    case SoundServerError::Case::streamFailed:
    case SoundServerError::Case::audioHole:
        break;
    }
    return AudioCaptureError::interrupted(error.description(), AudioCaptureError::Fault::streamEnded);
}

AudioCaptureError CaptureStreamFileOutput::writerFault(const AudioFileWriterError& error) {
    return AudioCaptureError::interrupted(error.description(),
                                          error.isOutOfSpace() ? AudioCaptureError::Fault::diskFull
                                                               : AudioCaptureError::Fault::fileWriteFailed);
}

std::optional<SoundServerError> CaptureStreamFileOutput::failure() const {
    std::lock_guard lock(m_failureMutex);
    return m_failure;
}

bool CaptureStreamFileOutput::capturedAnySamples() const {
    return (m_systemWriter && m_systemWriter->didAppendSample()) ||
           (m_microphoneWriter && m_microphoneWriter->didAppendSample());
}

std::size_t CaptureStreamFileOutput::droppedBufferCount() const {
    std::size_t count = 0;
    for (const auto* writer : {m_systemWriter.get(), m_microphoneWriter.get()}) {
        count += writer ? writer->droppedBufferCount() : 0;
    }
    return count;
}

std::expected<void, AudioCaptureError> CaptureStreamFileOutput::finish() {
    if (m_finishResult) {
        return *m_finishResult;
    }
    std::expected<void, AudioCaptureError> result;
    // Both writers are always finished; the result keeps only the first one's error.
    for (auto* writer : {m_systemWriter.get(), m_microphoneWriter.get()}) {
        if (writer) {
            if (auto finished = writer->finish(); !finished && result) {
                result = std::unexpected(writerFault(finished.error()));
            }
        }
    }
    // The open chunk is completed or listed as failed either way.
    if (m_chunkWriter) {
        // The chunk writer finishes after the writers, because its segments take their last
        // packets from them.
        m_chunkWriter->finish();
    }
    m_finishResult = result;
    return result;
}

// Example: an s16 buffer with RMS 0.005 gives 0.0175, which is raised to 0.04. An RMS of 0.3 gives
// 1.05, which is capped at 1. Any buffer that was read therefore shows some level.
double CaptureStreamFileOutput::rmsLevel(const AudioSampleBuffer& buffer) {
    double sum = 0;
    std::size_t count = 0;
    if (buffer.sampleFormat == AudioSampleBuffer::SampleFormat::s16) {
        count = buffer.bytes.size() / 2;
        for (std::size_t i = 0; i < count; ++i) {
            std::int16_t sample;
            std::memcpy(&sample, buffer.bytes.data() + i * 2, 2);
            const double x = sample / 32767.0;
            sum += x * x;
        }
    } else if (buffer.sampleFormat == AudioSampleBuffer::SampleFormat::f32) {
        count = buffer.bytes.size() / 4;
        for (std::size_t i = 0; i < count; ++i) {
            float sample;
            std::memcpy(&sample, buffer.bytes.data() + i * 4, 4);
            sum += static_cast<double>(sample) * sample;
        }
    }
    if (count < 1) {
        return 0;
    }
    return std::min(1.0, std::max(0.04, std::sqrt(sum / static_cast<double>(count)) * 3.5));
}

} // namespace vz
