#pragma once

#include "core/library/FileStore.h"
#include "core/records/RecordedAudioChunk.h"
#include "core/records/SourceMode.h"
#include "core/base/Uuid.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "media/capture/FailedChunkLog.h"
#include "media/capture/RecordedChunkCollector.h"
#include "platform/av/AudioSampleBuffer.h"
#include "platform/av/AudioSampleBufferFileWriter.h"
#include "platform/pulse/AudioCaptureBackend.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vz {

// Cuts a recording's audio into consecutive chunks of `chunkInterval` seconds on the
// recording's time line and, for each finished chunk, runs a background task that completes
// its files with ffmpeg and reports it.
//
// Chunks always say where their audio sits: when the audio jumps forward by more than the
// output fills with silence, the open chunk ends where its audio ended and the next chunk
// (the next index) starts where the audio resumes.
//
// Threads: append() and elapsedOffset() run on the capture's one audio thread; finish() runs
// after the last append(). Post-processing tasks run in the background and may overlap the
// recording and each other.
class CaptureStreamChunkWriter {
public:
    using ChunkHandler = std::function<void(const RecordedAudioChunk&)>;

    // A chunk shorter than this is dropped.
    static constexpr double kMinimumChunkSeconds = 0.1;
    // A forward jump of the audio beyond this ends the open chunk (shorter gaps are filled).
    static constexpr double kLargestFilledGapSeconds = 5;

    enum class Layout {
        // Separate system-audio and microphone files per chunk, mixed (or re-encoded) by ffmpeg
        // into the chunk's file, then converted to 16 kHz mono.
        perSourceFiles,
        // The microphone written straight into the chunk's file, then converted to 16 kHz mono.
        microphoneOnly,
    };

    struct ChunkFiles {
        std::int64_t index = 0;
        double startOffset = 0;
        std::filesystem::path mixedURL;
        std::filesystem::path normalizedURL;
        std::optional<std::filesystem::path> systemURL;
        std::optional<std::filesystem::path> microphoneURL;
    };

    CaptureStreamChunkWriter(std::shared_ptr<FileStore> fileStore, Uuid sessionId, SourceMode sourceMode,
                             double chunkIntervalSeconds, FFmpegAudioTool ffmpeg,
                             std::shared_ptr<RecordedChunkCollector> collector, ChunkHandler chunkHandler,
                             std::shared_ptr<FailedChunkLog> failedChunks,
                             Layout layout = Layout::perSourceFiles);
    ~CaptureStreamChunkWriter();
    CaptureStreamChunkWriter(const CaptureStreamChunkWriter&) = delete;
    CaptureStreamChunkWriter& operator=(const CaptureStreamChunkWriter&) = delete;

    // Seconds of a buffer from the first presentation time seen (of either source); never
    // negative. A buffer without a time counts at the furthest end seen so far.
    double elapsedOffset(const AudioSampleBuffer& buffer);

    void append(CaptureStreamKind kind, const AudioSampleBuffer& buffer);

    // Closes the last chunk and waits for every chunk's post-processing. Calling it again does
    // nothing.
    void finish();

    double chunkIntervalSeconds() const { return m_chunkInterval; }

    // The whole-recording writers of the two sources (either may be null). A source with one
    // gets its chunk files from that writer's encoder, so its audio is encoded once; each chunk
    // file then starts and ends on an encoder frame boundary, at most one frame before where a
    // chunk's own encoder would start. The writers must outlive this object's appends, and be
    // finished before the last chunk is.
    void shareEncoders(AudioSampleBufferFileWriter* systemWriter,
                       AudioSampleBufferFileWriter* microphoneWriter);

    // One source's file of a chunk: encoded on its own, or cut from the whole-recording encoder.
    struct SourceFile {
        std::shared_ptr<AudioSampleBufferFileWriter> writer;
        std::shared_ptr<AudioSampleBufferFileWriter::Segment> segment;

        explicit operator bool() const { return writer || segment; }
        bool didAppendSample() const;
        std::expected<void, AudioFileWriterError> finish() const;
    };

private:
    SourceFile openSourceFile(AudioSampleBufferFileWriter* source, const std::filesystem::path& path,
                              const std::string& label);
    double currentChunkLength() const;
    bool ensureCurrentWriters();
    FileStore::Result<ChunkFiles> makeChunkFiles(std::int64_t index, double startOffset);
    void finalizeCurrentChunk(double durationSeconds);

    const std::shared_ptr<FileStore> m_fileStore;
    const Uuid m_sessionId;
    const SourceMode m_sourceMode;
    const double m_chunkInterval;
    const FFmpegAudioTool m_ffmpeg;
    const std::shared_ptr<RecordedChunkCollector> m_collector;
    const ChunkHandler m_chunkHandler;
    const std::shared_ptr<FailedChunkLog> m_failedChunks;
    const Layout m_layout;

    std::optional<double> m_firstPresentationTime;
    double m_lastElapsed = 0;
    std::int64_t m_currentIndex = 0;
    double m_currentStartOffset = 0;
    std::optional<ChunkFiles> m_currentFiles;
    AudioSampleBufferFileWriter* m_systemSource = nullptr;
    AudioSampleBufferFileWriter* m_microphoneSource = nullptr;
    SourceFile m_currentSystemWriter;
    SourceFile m_currentMicrophoneWriter;
    std::vector<std::shared_future<void>> m_finalizationTasks;
    bool m_finished = false;
};

} // namespace vz
