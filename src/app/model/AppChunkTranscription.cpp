/*
 * Turns a recording's finished audio chunks into one transcript on the main thread. enqueue
 * accepts each chunk index once for the active session, rewrites the whole chunk list in store
 * order, and queues a numbered job. runNextJob starts one job at a time on the background workers,
 * and its result comes back as a step that saves the chunk's transcript or records a localized
 * failure. Only then does it end the job and start the next. The numbers of ended jobs release the
 * waiters that finalize uses to merge the saved transcripts in index order and relabel speakers.
 * reset, release and forget decide which session owns the stored state.
 */
#include "app/model/AppChunkTranscription.h"

#include "app/base/AppLog.h"
#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "media/speech/SpeechProcessing.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <set>

namespace vz {

AppChunkTranscription::AppChunkTranscription(AppLibrary& library, AppLanguage language,
                                             std::shared_ptr<FileStore> store,
                                             std::shared_ptr<SpeechProcessing> speech)
    : m_library(library), m_language(language), m_store(std::move(store)), m_speech(std::move(speech)) {}

AppChunkTranscription::~AppChunkTranscription() = default;

bool AppChunkTranscription::isDeleted(const Uuid& sessionId) const {
    return m_library.deletedSessionIDs().contains(sessionId);
}

void AppChunkTranscription::cancelRunningTask() {
    // Stops only the stop source of the most recently enqueued job. Copies of a std::stop_source
    // share one stop state, so the job's own copy sees the request and runNextJob skips it when it
    // is dequeued.
    if (m_runningTask) {
        m_runningTask->request_stop();
        m_runningTask.reset();
    }
}

void AppChunkTranscription::reset(const Uuid& sessionId) {
    cancelRunningTask();
    // Queued jobs stay in the queue with stop requested. runNextJob drops them but still counts
    // them as ended, so afterJobs waiters are released and not left waiting.
    for (auto& job : m_jobs) {
        job.cancel.request_stop();
    }
    m_activeSessionID = sessionId;
    m_recordingChunks.clear();
    m_chunkTranscripts.clear();
    m_failures.clear();
}

void AppChunkTranscription::release(const Uuid& sessionId) {
    // Drops only the ownership: the chunk maps and failures stay until the next reset or forget.
    // Jobs of this session now fail jobIsCurrent, so their results are no longer stored.
    if (m_activeSessionID == sessionId) {
        m_activeSessionID.reset();
    }
}

void AppChunkTranscription::forget(const Uuid& sessionId) {
    // Does nothing when another session holds the state, so forgetting an old recording never
    // clears a newer one's chunks. Queued jobs of the forgotten session are skipped later because
    // the active ID no longer matches.
    if (m_activeSessionID != sessionId) {
        return;
    }
    cancelRunningTask();
    m_activeSessionID.reset();
    m_recordingChunks.clear();
    m_chunkTranscripts.clear();
    m_failures.clear();
}

bool AppChunkTranscription::jobIsCurrent(const Uuid& sessionId) const {
    return m_activeSessionID == sessionId && !isDeleted(sessionId);
}

void AppChunkTranscription::enqueue(const RecordedAudioChunk& chunk, const Uuid& sessionId) {
    // A chunk from an inactive or deleted session is ignored, and so is an index already accepted.
    // A chunk reported twice is therefore listed and transcribed once.
    if (m_activeSessionID != sessionId || isDeleted(sessionId) || m_recordingChunks.contains(chunk.index)) {
        return;
    }
    m_recordingChunks.emplace(chunk.index, chunk);
    // The list is rebuilt in the map's key order, which is chunk index order, so each save writes
    // every accepted chunk and not only the new one.
    std::vector<RecordedAudioChunk> all;
    all.reserve(m_recordingChunks.size());
    for (const auto& [index, accepted] : m_recordingChunks) {
        all.push_back(accepted);
    }
    // A stale list on disk is mended by the next chunk's save. Written off the main thread, in
    // order with the library's folder removals.
    m_library.runInStoreOrder(
        [store = m_store, all = std::move(all), sessionId] {
            if (auto saved = store->saveChunkManifest(all, sessionId); !saved) {
                logFailure(captureLog(), "saving the chunk list", AppError(saved.error()).description());
            }
        },
        [](const std::string& cause) { logFailure(captureLog(), "saving the chunk list", cause); });

    // Sequence numbers start at 1 and rise with every accepted chunk. jobEnded and afterJobs
    // compare them with m_jobsEnded and m_jobsAccepted.
    ChunkJob job{++m_jobsAccepted, chunk, sessionId, AppMemos::languageHintCode(m_language), {}};
    m_runningTask = job.cancel;
    m_jobs.push_back(std::move(job));
    runNextJob();
}

void AppChunkTranscription::addCaptureFailure(const Uuid& sessionId, std::int64_t index,
                                              const std::string& reason) {
    // Recorded only for the active session. Any entry in m_failures makes finalize fail instead of
    // merging.
    if (m_activeSessionID == sessionId) {
        m_failures.push_back(
            AppLocalization::chunkFailure(index, AppError::other(reason), m_language).toStdString());
    }
}

void AppChunkTranscription::runNextJob() {
    // One transcription at a time, in the order the chunks were accepted.
    while (!m_jobRunning && !m_jobs.empty()) {
        ChunkJob job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // A cancelled or stale job is dropped without running. jobEnded still advances the ended
        // count, so pending afterJobs callbacks can fire.
        if (job.cancel.stop_requested() || !jobIsCurrent(job.sessionId)) {
            jobEnded(job);
            continue;
        }
        // Set before starting so the loop exits. It stays true until jobFinished runs, which for a
        // saved transcript happens only after its write has finished.
        m_jobRunning = true;
        m_workers.start(
            QPointer<AppChunkTranscription>(this),
            [speech = m_speech, job](std::stop_token stop) -> BackgroundWorkers<AppChunkTranscription>::Step {
                auto transcript = speech->transcribeAndDiarize(job.chunk.bestAudioURL(), job.sessionId,
                                                               job.languageHint, job.chunk.startOffset, stop);
                return [job, transcript = std::move(transcript)](AppChunkTranscription& chunks) {
                    if (transcript) {
                        // A transcript for a session that is no longer current falls through to
                        // jobFinished. Nothing is saved and no failure is recorded.
                        if (chunks.jobIsCurrent(job.sessionId)) {
                            // Returns without jobFinished because saveTranscriptThenEnd calls it
                            // once the write is done. Calling it here as well would start the next
                            // job early and end this one twice.
                            chunks.saveTranscriptThenEnd(job, *transcript);
                            return;
                        }
                    } else if (transcript.error().isEmptyTranscript()) {
                        // A chunk without speech is an empty transcript, not a failure.
                        if (chunks.jobIsCurrent(job.sessionId)) {
                            TranscriptDocument empty;
                            empty.sessionID = job.sessionId;
                            empty.languageHint = job.languageHint;
                            chunks.saveTranscriptThenEnd(job, empty);
                            return;
                        }
                    } else {
                        chunks.jobFailed(job, AppError(transcript.error()));
                    }
                    chunks.jobFinished(job);
                };
            },
            [job](const std::string& cause) -> BackgroundWorkers<AppChunkTranscription>::Step {
                // Runs when the work could not run at all. It is reported as a recognition
                // failure, so the chunk still counts as failed and the queue moves on.
                return [job, cause](AppChunkTranscription& chunks) {
                    chunks.jobFailed(
                        job, AppError(SpeechEngineError(SpeechEngineError::Case::recognitionFailed, cause)));
                    chunks.jobFinished(job);
                };
            });
    }
}

void AppChunkTranscription::jobFinished(const ChunkJob& job) {
    m_jobRunning = false;
    jobEnded(job);
    runNextJob();
}

void AppChunkTranscription::saveTranscriptThenEnd(const ChunkJob& job, const TranscriptDocument& document) {
    // The write waits for the disk; the main thread does not. A deletion asked for later removes
    // the folder after it.
    m_library.runInStoreOrder(
        [store = m_store, guard = QPointer<AppChunkTranscription>(this), job, document] {
            auto saved = store->saveChunkTranscript(document, job.sessionId, job.chunk.index);
            postToMainThread(
                guard, [job, document,
                        failure = saved ? std::nullopt : std::optional<FileStoreFailure>(saved.error())](
                           AppChunkTranscription& chunks) {
                    // A failed write counts as a failed chunk even though transcription worked. A
                    // successful write is kept only while the session is current, keyed by chunk
                    // index so finalize reads the chunks in order.
                    if (failure) {
                        chunks.jobFailed(job, AppError(*failure));
                    } else if (chunks.jobIsCurrent(job.sessionId)) {
                        chunks.m_chunkTranscripts.insert_or_assign(job.chunk.index, document);
                    }
                    chunks.jobFinished(job);
                });
        },
        [guard = QPointer<AppChunkTranscription>(this), job](const std::string& cause) {
            postToMainThread(guard, [job, cause](AppChunkTranscription& chunks) {
                chunks.jobFailed(job, AppError::other("The chunk's transcript could not be saved: " + cause));
                chunks.jobFinished(job);
            });
        });
}

void AppChunkTranscription::jobFailed(const ChunkJob& job, const AppError& error) {
    // Failures of a session that lost the chunk state are dropped, so they never fail a later
    // recording's finalize.
    if (m_activeSessionID == job.sessionId) {
        m_failures.push_back(AppLocalization::chunkFailure(job.chunk.index, error, m_language).toStdString());
    }
}

void AppChunkTranscription::jobEnded(const ChunkJob& job) {
    // Jobs end in sequence order, so the end of job n means every job up to n has ended. Taking
    // the max keeps the count from going backwards.
    m_jobsEnded = std::max(m_jobsEnded, job.sequence);
    std::vector<std::function<void()>> ready;
    // Ready callbacks are moved out first and run only after erase_if finishes. A callback that
    // calls afterJobs or enqueue therefore never changes m_waiters while it is being erased from.
    std::erase_if(m_waiters, [&](auto& waiter) {
        if (waiter.first > m_jobsEnded) {
            return false;
        }
        ready.push_back(std::move(waiter.second));
        return true;
    });
    for (auto& then : ready) {
        then();
    }
}

void AppChunkTranscription::afterJobs(std::function<void()> then) {
    // With nothing outstanding, such as 4 accepted and 4 ended or none at all, `then` runs at
    // once. Otherwise it waits for the count accepted now, so chunks accepted later do not delay
    // it.
    if (m_jobsEnded >= m_jobsAccepted) {
        then();
        return;
    }
    m_waiters.emplace_back(m_jobsAccepted, std::move(then));
}

void AppChunkTranscription::finalize(const RecordingSession& session,
                                     std::function<void(FinalizeResult)> then) {
    afterJobs([this, session, then = std::move(then)]() mutable {
        // The checks run in this order: a deleted session gives cancelled, then any chunk failure
        // gives failedChunks with every message, then an empty merge gives emptyTranscript, then
        // no audio path gives missingFinalAudio.
        if (isDeleted(session.id)) {
            then(std::unexpected(AppError(ProcessRunnerError::cancelled())));
            return;
        }
        if (!m_failures.empty()) {
            then(std::unexpected(ChunkedTranscriptionError::failedChunks(m_failures)));
            return;
        }
        std::vector<TranscriptDocument> documents;
        documents.reserve(m_chunkTranscripts.size());
        for (const auto& [index, document] : m_chunkTranscripts) {
            documents.push_back(document);
        }
        TranscriptDocument merged =
            mergeChunkTranscripts(documents, session.id, AppMemos::languageHintCode(m_language));
        if (merged.segments.empty()) {
            then(std::unexpected(ChunkedTranscriptionError::emptyTranscript()));
            return;
        }
        // The normalized audio is preferred. The original is used only when there is no normalized
        // path.
        const std::optional<std::string> audio =
            session.normalizedAudioPath ? session.normalizedAudioPath : session.originalAudioPath;
        if (!audio) {
            then(std::unexpected(ChunkedTranscriptionError::missingFinalAudio()));
            return;
        }
        // The failure's report is made before `then` moves into the work.
        auto failed = [then](const std::string& cause) -> BackgroundWorkers<AppChunkTranscription>::Step {
            return [then, cause](AppChunkTranscription&) {
                then(std::unexpected(
                    AppError(SpeechEngineError(SpeechEngineError::Case::diarizationFailed, cause))));
            };
        };
        m_workers.start(
            QPointer<AppChunkTranscription>(this),
            [speech = m_speech, merged = std::move(merged), audio = *audio, session, then = std::move(then)](
                std::stop_token stop) mutable -> BackgroundWorkers<AppChunkTranscription>::Step {
                auto relabelled = speech->relabelSpeakers(merged, audio, stop);
                return [relabelled = std::move(relabelled), session,
                        then = std::move(then)](AppChunkTranscription& chunks) {
                    if (!relabelled) {
                        then(std::unexpected(AppError(relabelled.error())));
                        return;
                    }
                    // Deletion is checked again because it may have happened during relabelling.
                    if (chunks.isDeleted(session.id)) {
                        then(std::unexpected(AppError(ProcessRunnerError::cancelled())));
                        return;
                    }
                    // A later recording may have taken the chunk state over already.
                    chunks.release(session.id);
                    then(*relabelled);
                };
            },
            std::move(failed));
    });
}

TranscriptDocument
AppChunkTranscription::mergeChunkTranscripts(const std::vector<TranscriptDocument>& documents,
                                             const Uuid& sessionId, const std::string& languageHint) {
    TranscriptDocument merged;
    merged.sessionID = sessionId;
    // Empty until the first document. value_or then seeds the max with that document's own count,
    // so the result is the largest count seen.
    std::optional<std::int64_t> largestCount;
    std::vector<std::string> rttms;
    for (const auto& document : documents) {
        merged.segments.insert(merged.segments.end(), document.segments.begin(), document.segments.end());
        const auto& diarization = document.diarization;
        merged.diarization.speakerTimeline.insert(merged.diarization.speakerTimeline.end(),
                                                  diarization.speakerTimeline.begin(),
                                                  diarization.speakerTimeline.end());
        largestCount = std::max(largestCount.value_or(diarization.speakerCount), diarization.speakerCount);
        if (diarization.rttm && !QString::fromStdString(*diarization.rttm).trimmed().isEmpty()) {
            rttms.push_back(*diarization.rttm);
        }
        // The first document that carries a language hint decides, and later hints are ignored.
        // The argument is used only when no chunk carried one.
        if (!merged.languageHint && document.languageHint) {
            merged.languageHint = document.languageHint;
        }
    }
    // The stable sort keeps chunk order among segments with equal start times.
    std::stable_sort(merged.segments.begin(), merged.segments.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    auto& timeline = merged.diarization.speakerTimeline;
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    std::set<std::string> labels;
    for (const auto& turn : timeline) {
        labels.insert(turn.speakerLabel);
    }
    const auto distinct = static_cast<std::int64_t>(labels.size());
    // The count is at least the number of distinct labels in the merged timeline. Counts 2 and 3
    // with labels A, B, C and D give 4. Counts 2 and 5 with three labels give 5. No documents give
    // 0.
    merged.diarization.speakerCount = !largestCount || *largestCount < distinct ? distinct : *largestCount;
    // The non-blank RTTM texts are joined with single newlines in chunk order. When there are
    // none, the merged rttm keeps its default.
    if (!rttms.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < rttms.size(); ++i) {
            joined += (i == 0 ? "" : "\n") + rttms[i];
        }
        merged.diarization.rttm = std::move(joined);
    }
    if (!merged.languageHint) {
        merged.languageHint = languageHint;
    }
    return merged;
}

} // namespace vz
