/*
 * Splits a recording's buffers into chunk files by their elapsed time from the first presentation
 * time, opening a chunk's source files on its first buffer and closing the chunk when a buffer
 * reaches the next boundary or jumps past the filled-gap limit. Each closed chunk goes to a task
 * on its own thread, which finishes the source files, runs ffmpeg, waits for the previous chunk's
 * task, and then either upserts the chunk and calls the handler or records it in the failed-chunk
 * log. A source with a shared whole-recording writer gets a segment of that encoder instead of its
 * own writer, and that segment is ended when the chunk closes. finish() closes the last chunk and
 * waits for every task; the destructor also waits.
 */
#include "media/capture/CaptureStreamChunkWriter.h"

#include "core/base/WorkGuard.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vz {

namespace {

// Returns the path only if a regular file is there at this moment. Filesystem errors count as
// absence, so the check never throws.
std::optional<std::filesystem::path> existing(const std::optional<std::filesystem::path>& path) {
    std::error_code ignored;
    if (path && std::filesystem::is_regular_file(*path, ignored)) {
        return path;
    }
    return std::nullopt;
}

// Failure reasons are kept in English, like every capture message.
std::string englishText(const FFmpegAudioToolError& error) {
    // An ffmpeg error that wraps a capture error takes the capture error's English sentence; any
    // other uses its own description.
    if (const auto* capture = error.captureError()) {
        return capture->localizedDescription(AppLanguage::english);
    }
    return error.description();
}

// Everything one chunk's post-processing needs; the task owns it.
struct ChunkJob {
    CaptureStreamChunkWriter::ChunkFiles files;
    double duration;
    CaptureStreamChunkWriter::Layout layout;
    CaptureStreamChunkWriter::SourceFile systemWriter;
    CaptureStreamChunkWriter::SourceFile microphoneWriter;
    FFmpegAudioTool ffmpeg;
    std::shared_ptr<RecordedChunkCollector> collector;
    CaptureStreamChunkWriter::ChunkHandler handler;
    std::shared_ptr<FailedChunkLog> failedChunks;
    // The previous chunk's task: chunks are reported in index order, whichever finishes first.
    std::shared_future<void> previous;
};

// Steps run in a fixed order: finish the sources, run ffmpeg, wait for the previous chunk, then
// report. Only the report waits, so several chunks' ffmpeg work can run at once.
void postProcess(ChunkJob& job) {
    std::vector<std::string> problems;
    // Both files are finished even when the first one fails, so every problem is collected. An
    // empty SourceFile belongs to a source this chunk does not have, and it is skipped.
    for (const auto* writer : {&job.systemWriter, &job.microphoneWriter}) {
        if (*writer) {
            if (auto finished = writer->finish(); !finished) {
                problems.push_back(finished.error().description());
            }
        }
    }
    const auto& files = job.files;
    // A chunk missing part of a source's audio is not passed off as complete: it is listed as
    // failed with whatever files it has.
    const bool sourcesComplete = problems.empty();
    // A mix error is added to the problems, but it fails the chunk below only when no mixed file
    // exists; if ffmpeg left one, the chunk is still reported.
    if (sourcesComplete && job.layout == CaptureStreamChunkWriter::Layout::perSourceFiles) {
        if (auto mixed = job.ffmpeg.mixCapturedAudio(files.systemURL, files.microphoneURL, files.mixedURL,
                                                     files.normalizedURL);
            !mixed) {
            problems.push_back(englishText(mixed.error()));
        }
    } else if (sourcesComplete) {
        // A failed conversion only costs the 16 kHz copy; the chunk is still reported.
        (void)job.ffmpeg.normalizeAudio(files.mixedURL, files.normalizedURL);
    }

    // This keeps reports in index order. For example, if chunk 3's ffmpeg work finishes before
    // chunk 2's, chunk 3 waits here for chunk 2's task before it reports.
    if (job.previous.valid()) {
        job.previous.wait();
    }
    std::error_code ignored;
    if (!sourcesComplete || !std::filesystem::exists(files.mixedURL, ignored)) {
        // Without its audio file the chunk cannot be transcribed; say so instead of losing it.
        FailedChunk failed{files.index, files.startOffset, job.duration, {}, {}};
        // Problems are joined with single spaces into one reason.
        for (const auto& problem : problems) {
            failed.reason += (failed.reason.empty() ? "" : " ") + problem;
        }
        if (failed.reason.empty()) {
            failed.reason = "The chunk's audio file was not written.";
        }
        // The mixed file is not listed here. In microphoneOnly, though, the microphone path is the
        // mixed file, so that file is still kept.
        for (const auto& path : {existing(files.systemURL), existing(files.microphoneURL)}) {
            if (path) {
                failed.keptFiles.push_back(*path);
            }
        }
        job.failedChunks->record(std::move(failed));
        return;
    }

    RecordedAudioChunk chunk;
    chunk.index = files.index;
    chunk.startOffset = files.startOffset;
    chunk.duration = job.duration;
    chunk.mixedAudioURL = files.mixedURL;
    // Normalization errors are ignored above, so the 16 kHz copy is linked only if the file is
    // actually there.
    chunk.normalizedAudioURL = existing(files.normalizedURL);
    chunk.systemAudioURL = files.systemURL;
    chunk.microphoneAudioURL = files.microphoneURL;
    // The collector is updated before the handler runs, so a handler that reads the collector
    // already sees this chunk.
    job.collector->upsert(chunk);
    if (job.handler) {
        job.handler(chunk);
    }
}

// A chunk's task, on a thread of its own: whatever it throws lists the chunk as failed, with the
// files it has, rather than losing it without a word.
void finalizeChunk(ChunkJob job) {
    WorkGuard::run([&] { postProcess(job); },
                   [&](const std::exception_ptr& failure) {
                       // The failure record also waits for the previous chunk, so the failure log
                       // keeps index order.
                       if (job.previous.valid()) {
                           job.previous.wait();
                       }
                       const auto& files = job.files;
                       FailedChunk failed{files.index, files.startOffset, job.duration, {}, {}};
                       failed.reason = "The chunk could not be finished: " + WorkGuard::describe(failure);
                       // Unlike the normal failure path, the mixed file is kept too: the throw may
                       // have come after ffmpeg wrote it.
                       for (const auto& path : {existing(files.mixedURL), existing(files.systemURL),
                                                existing(files.microphoneURL)}) {
                           if (path) {
                               failed.keptFiles.push_back(*path);
                           }
                       }
                       job.failedChunks->record(std::move(failed));
                   });
}

} // namespace

CaptureStreamChunkWriter::CaptureStreamChunkWriter(
    std::shared_ptr<FileStore> fileStore, Uuid sessionId, SourceMode sourceMode, double chunkIntervalSeconds,
    FFmpegAudioTool ffmpeg, std::shared_ptr<RecordedChunkCollector> collector, ChunkHandler chunkHandler,
    std::shared_ptr<FailedChunkLog> failedChunks, Layout layout)
    : m_fileStore(std::move(fileStore)), m_sessionId(sessionId), m_sourceMode(sourceMode),
      m_chunkInterval(chunkIntervalSeconds), m_ffmpeg(std::move(ffmpeg)), m_collector(std::move(collector)),
      m_chunkHandler(std::move(chunkHandler)), m_failedChunks(std::move(failedChunks)), m_layout(layout) {}

CaptureStreamChunkWriter::~CaptureStreamChunkWriter() {
    // Tasks hold their own values; waiting here only keeps them from outliving the recording.
    for (auto& task : m_finalizationTasks) {
        task.wait();
    }
}

// The first finite time seen, from either stream, becomes zero. With a first buffer at 100.0 s, a
// buffer at 112.5 s gives 12.5. A buffer stamped at 99.8 s from the other stream gives 0.
double CaptureStreamChunkWriter::elapsedOffset(const AudioSampleBuffer& buffer) {
    if (!buffer.presentationTimeSeconds || !std::isfinite(*buffer.presentationTimeSeconds)) {
        return m_lastElapsed;
    }
    if (!m_firstPresentationTime) {
        m_firstPresentationTime = *buffer.presentationTimeSeconds;
    }
    const double elapsed = *buffer.presentationTimeSeconds - *m_firstPresentationTime;
    // A non-finite difference falls back to the furthest end seen, just like a buffer with no
    // time.
    return std::isfinite(elapsed) ? std::max(elapsed, 0.0) : m_lastElapsed;
}

void CaptureStreamChunkWriter::append(CaptureStreamKind kind, const AudioSampleBuffer& buffer) {
    if (m_finished || buffer.bytes.empty()) {
        return;
    }
    const double elapsed = elapsedOffset(buffer);

    // Example with a 30 s interval: chunk 1 starts at 30, the last end is 40, and a buffer arrives
    // at 50 (more than 45). Chunk 1 closes with length 10, the index becomes 2, and chunk 2 starts
    // at 50. If the open chunk has no files, the index stays the same, because no chunk was made
    // under it.
    if (elapsed > m_lastElapsed + kLargestFilledGapSeconds) {
        if (m_currentFiles) {
            finalizeCurrentChunk(currentChunkLength());
            ++m_currentIndex;
        }
        m_currentStartOffset = elapsed;
    }
    // A buffer at 31 s closes chunk 0 (start 0) at 30 s. If the interval is shorter than the
    // filled gap, several boundaries can pass in one call. Only the first of them has files; the
    // rest only advance the index.
    while (elapsed >= m_currentStartOffset + m_chunkInterval) {
        finalizeCurrentChunk(m_chunkInterval);
        ++m_currentIndex;
        m_currentStartOffset += m_chunkInterval;
    }

    // When the files can't be created, this buffer leaves the time line (m_lastElapsed) as it was.
    if (!ensureCurrentWriters()) {
        return;
    }
    // A chunk file cut from a whole-recording encoder gets this buffer through that writer.
    if (kind == CaptureStreamKind::systemAudio && m_currentSystemWriter.writer) {
        m_currentSystemWriter.writer->append(buffer);
    } else if (kind == CaptureStreamKind::microphone && m_currentMicrophoneWriter.writer) {
        m_currentMicrophoneWriter.writer->append(buffer);
    }
    const double duration = buffer.durationSeconds();
    const double end = duration > 0 && std::isfinite(duration) ? elapsed + duration : elapsed;
    // Taking the maximum means a late or out-of-order buffer never moves the end back.
    m_lastElapsed = std::max(m_lastElapsed, end);
}

// With a 30 s interval and a start at 30: a last end of 61.2 gives 30, and a last end of 42 gives
// 12.
double CaptureStreamChunkWriter::currentChunkLength() const {
    // The buffer that crosses a chunk boundary is written whole into the earlier chunk; a full
    // chunk is still recorded as one interval long, and a cut-short one is never longer.
    return std::clamp(m_lastElapsed - m_currentStartOffset, 0.0, m_chunkInterval);
}

// Files are made only when a buffer arrives, so a stretch with no buffers gets no chunk files.
bool CaptureStreamChunkWriter::ensureCurrentWriters() {
    if (m_currentFiles) {
        return true;
    }
    auto files = makeChunkFiles(m_currentIndex, m_currentStartOffset);
    if (!files) {
        // This chunk gets no files; its audio stays in the whole-recording files. Reported once
        // per index, and the next buffer tries again.
        m_failedChunks->record({m_currentIndex,
                                m_currentStartOffset,
                                0,
                                "The chunk's files could not be created: " + files.error().description(),
                                {}});
        return false;
    }
    m_currentFiles = *files;
    const std::string index = std::to_string(m_currentIndex);
    // In microphoneOnly the system path is empty and the microphone path is the mixed file, so
    // only one file is opened.
    if (files->systemURL) {
        m_currentSystemWriter = openSourceFile(m_systemSource, *files->systemURL, "System chunk " + index);
    }
    if (files->microphoneURL) {
        m_currentMicrophoneWriter =
            openSourceFile(m_microphoneSource, *files->microphoneURL, "Microphone chunk " + index);
    }
    return true;
}

void CaptureStreamChunkWriter::shareEncoders(AudioSampleBufferFileWriter* systemWriter,
                                             AudioSampleBufferFileWriter* microphoneWriter) {
    // The pointers are not owned. They are read when the next chunk's files open, so a call
    // between chunks takes effect at the next chunk.
    m_systemSource = systemWriter;
    m_microphoneSource = microphoneWriter;
}

CaptureStreamChunkWriter::SourceFile
CaptureStreamChunkWriter::openSourceFile(AudioSampleBufferFileWriter* source,
                                         const std::filesystem::path& path, const std::string& label) {
    // A shared encoder gives a segment written at the path; with no shared encoder, the chunk gets
    // its own writer for the path.
    if (source) {
        return {nullptr, source->beginSegment(path, label)};
    }
    return {std::make_shared<AudioSampleBufferFileWriter>(path, label), nullptr};
}

bool CaptureStreamChunkWriter::SourceFile::didAppendSample() const {
    return (writer && writer->didAppendSample()) || (segment && segment->didAppendSample());
}

std::expected<void, AudioFileWriterError> CaptureStreamChunkWriter::SourceFile::finish() const {
    if (segment) {
        // When both a segment and a writer are set, the segment takes precedence. When neither is
        // set, the call succeeds with nothing to do.
        return segment->finish();
    }
    return writer ? writer->finish() : std::expected<void, AudioFileWriterError>();
}

FileStore::Result<CaptureStreamChunkWriter::ChunkFiles>
CaptureStreamChunkWriter::makeChunkFiles(std::int64_t index, double startOffset) {
    ChunkFiles files;
    files.index = index;
    files.startOffset = startOffset;
    auto mixed = m_fileStore->chunkMixedAudioURL(m_sessionId, index);
    if (!mixed) {
        return std::unexpected(mixed.error());
    }
    files.mixedURL = *mixed;
    auto normalized = m_fileStore->chunkNormalizedAudioURL(m_sessionId, index);
    if (!normalized) {
        return std::unexpected(normalized.error());
    }
    files.normalizedURL = *normalized;
    if (m_layout == Layout::microphoneOnly) {
        // One file: the chunk's audio is the microphone's.
        files.microphoneURL = files.mixedURL;
        return files;
    }
    // Each source that the mode includes gets its own chunk file; a mode without a source leaves
    // that path empty.
    if (includesSystemAudio(m_sourceMode)) {
        auto system = m_fileStore->chunkSystemAudioURL(m_sessionId, index);
        if (!system) {
            return std::unexpected(system.error());
        }
        files.systemURL = *system;
    }
    if (includesMicrophone(m_sourceMode)) {
        auto microphone = m_fileStore->chunkMicrophoneAudioURL(m_sessionId, index);
        if (!microphone) {
            return std::unexpected(microphone.error());
        }
        files.microphoneURL = *microphone;
    }
    return files;
}

void CaptureStreamChunkWriter::finalizeCurrentChunk(double durationSeconds) {
    if (!m_currentFiles) {
        return;
    }
    // State is cleared before anything else, so the next ensureCurrentWriters opens fresh files
    // for the next index.
    ChunkFiles files = *m_currentFiles;
    auto systemWriter = std::move(m_currentSystemWriter);
    auto microphoneWriter = std::move(m_currentMicrophoneWriter);
    m_currentFiles.reset();
    m_currentSystemWriter = {};
    m_currentMicrophoneWriter = {};
    // The whole-recording encoders stop feeding this chunk at their next buffer.
    for (const auto& [file, source] :
         {std::pair{&systemWriter, m_systemSource}, {&microphoneWriter, m_microphoneSource}}) {
        // Only files cut from a shared encoder end a segment; a file with its own writer is
        // finished by its task.
        if (file->segment && source) {
            source->endSegment();
        }
    }

    const bool hasSamples = systemWriter.didAppendSample() || microphoneWriter.didAppendSample();
    // A chunk is dropped if it has no samples or lasts 0.1 s or less, for example a 0.05 s tail at
    // the stop. A NaN duration also fails the test.
    if (!hasSamples || !(durationSeconds > kMinimumChunkSeconds)) {
        return; // nothing worth keeping: dropped without a report
    }
    ChunkJob job{std::move(files),
                 durationSeconds,
                 m_layout,
                 std::move(systemWriter),
                 std::move(microphoneWriter),
                 m_ffmpeg,
                 m_collector,
                 m_chunkHandler,
                 m_failedChunks,
                 m_finalizationTasks.empty() ? std::shared_future<void>() : m_finalizationTasks.back()};
    // std::async starts a thread for each chunk. The shared_future lets both this list and the
    // next job wait on it.
    m_finalizationTasks.push_back(std::async(std::launch::async, finalizeChunk, std::move(job)).share());
}

void CaptureStreamChunkWriter::finish() {
    if (m_finished) {
        return;
    }
    // After this, append() ignores buffers.
    m_finished = true;
    finalizeCurrentChunk(currentChunkLength());
    // The tasks are moved out first, so the destructor finds none left to wait for.
    auto tasks = std::move(m_finalizationTasks);
    m_finalizationTasks.clear();
    for (auto& task : tasks) {
        task.wait();
    }
}

} // namespace vz
