#pragma once

#include "app/base/BackgroundWorkers.h"
#include "app/model/AppError.h"
#include "app/model/ChunkedTranscriptionError.h"
#include "core/base/Uuid.h"
#include "core/records/RecordedAudioChunk.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"
#include "core/text/AppLanguage.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace vz {

class AppLibrary;
class FileStore;
class SpeechProcessing;

// The transcription of a recording's chunks while it runs: each finished chunk is accepted once,
// its list written beside it, and transcribed behind every chunk accepted before it, one at a
// time; at the stop the chunk transcripts become one transcript. Holds the chunk state of one
// recording at a time. Lives on the main thread.
class AppChunkTranscription : public QObject {
    Q_OBJECT

public:
    using FinalizeResult =
        std::expected<TranscriptDocument, std::variant<ChunkedTranscriptionError, AppError>>;

    // The library says which sessions were deleted and writes the chunk files in order with its
    // saves; `language` is the failures' and the transcripts' language.
    AppChunkTranscription(AppLibrary& library, AppLanguage language, std::shared_ptr<FileStore> store,
                          std::shared_ptr<SpeechProcessing> speech);
    ~AppChunkTranscription() override;

    // The chunk state of the recording being transcribed.
    const std::optional<Uuid>& activeSessionID() const { return m_activeSessionID; }
    const std::map<std::int64_t, RecordedAudioChunk>& recordingChunks() const { return m_recordingChunks; }
    const std::map<std::int64_t, TranscriptDocument>& chunkTranscripts() const { return m_chunkTranscripts; }
    const std::vector<std::string>& failures() const { return m_failures; }

    // A new recording takes the chunk state over; work still queued for another is cancelled.
    void reset(const Uuid& sessionId);
    // The recording no longer needs its chunk state, when it still holds it.
    void release(const Uuid& sessionId);
    // A deleted recording's chunk work is cancelled and its state dropped.
    void forget(const Uuid& sessionId);
    // Accepts one finished chunk of the recording `sessionId` once and queues its transcription
    // behind every chunk accepted before it.
    void enqueue(const RecordedAudioChunk& chunk, const Uuid& sessionId);
    // A chunk the capture could not finish: a gap that fails the transcript.
    void addCaptureFailure(const Uuid& sessionId, std::int64_t index, const std::string& reason);
    // Once every chunk accepted so far has ended: the merged, relabelled transcript of the
    // session, or why there is none. `then` runs on the main thread.
    void finalize(const RecordingSession& session, std::function<void(FinalizeResult)> then);

    // One document of the chunk transcripts in chunk order: segments and speaker turns sorted by
    // start (stable), the largest speaker count, the non-blank RTTM texts joined.
    static TranscriptDocument mergeChunkTranscripts(const std::vector<TranscriptDocument>& documents,
                                                    const Uuid& sessionId, const std::string& languageHint);

private:
    struct ChunkJob {
        std::uint64_t sequence = 0;
        RecordedAudioChunk chunk;
        Uuid sessionId;
        std::string languageHint;
        std::stop_source cancel;
    };

    bool jobIsCurrent(const Uuid& sessionId) const;
    bool isDeleted(const Uuid& sessionId) const;
    void cancelRunningTask();
    void runNextJob();
    void jobEnded(const ChunkJob& job);
    void jobFailed(const ChunkJob& job, const AppError& error);
    // Writes the chunk's transcript off the main thread, in order with the library's folder
    // removals, then ends the job.
    void saveTranscriptThenEnd(const ChunkJob& job, const TranscriptDocument& document);
    void jobFinished(const ChunkJob& job);
    // Calls `then` once every chunk job accepted so far has ended.
    void afterJobs(std::function<void()> then);

    AppLibrary& m_library;
    const AppLanguage m_language;
    std::shared_ptr<FileStore> m_store;
    std::shared_ptr<SpeechProcessing> m_speech;

    std::optional<Uuid> m_activeSessionID;
    std::map<std::int64_t, RecordedAudioChunk> m_recordingChunks;
    std::map<std::int64_t, TranscriptDocument> m_chunkTranscripts;
    std::vector<std::string> m_failures;
    std::optional<std::stop_source> m_runningTask;
    std::deque<ChunkJob> m_jobs;
    bool m_jobRunning = false;
    std::uint64_t m_jobsAccepted = 0;
    std::uint64_t m_jobsEnded = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_waiters;
    // Last: stopped and joined before anything they use goes away.
    BackgroundWorkers<AppChunkTranscription> m_workers;
};

} // namespace vz
