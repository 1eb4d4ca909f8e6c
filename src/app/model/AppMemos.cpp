/*
 * Takes the selected recording session through transcription, transcript saving, memo generation,
 * memo saving and audio renaming, recording each outcome on the session through the library and
 * showing failures as host banners. Slow work runs on m_workers: its first callable runs with a
 * stop token and returns a callable that is later applied to this AppMemos, and its second
 * callable turns a failure cause into such a callable. File writes go through
 * m_library.runInStoreOrder, and their results come back through postToMainThread with a QPointer
 * guard. Between stages the code checks whether the session has been deleted. The chain passes the
 * Finish given by m_host->runBusy along, and failures, deletions and the completed memo all end by
 * calling it with nullopt.
 */
#include "app/model/AppMemos.h"

#include "app/base/MainThreadHop.h"
#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppLocalization.h"
#include "core/memo/MemoGenerating.h"
#include "core/text/TextCatalog.h"
#include "core/text/UnicodeText.h"
#include "media/speech/SpeechProcessing.h"

#include <QPointer>

namespace vz {

// library and harnesses are held as references, so both must outlive this object. The host and the
// services are owned.
AppMemos::AppMemos(std::unique_ptr<Host> host, AppLibrary& library, AppHarnesses& harnesses,
                   AppLanguage language, Services services, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_library(library), m_harnesses(harnesses),
      m_language(language), m_services(std::move(services)) {}

AppMemos::~AppMemos() = default;

bool AppMemos::isDeleted(const Uuid& sessionId) const {
    // A session counts as deleted when its ID is in the library's set of deleted session IDs.
    return m_library.deletedSessionIDs().contains(sessionId);
}

void AppMemos::generateMemo(const TranscriptDocument& transcript, MemoHarness harness,
                            std::function<void(MemoResult)> then) {
    // The model ID is first resolved by the harness's catalog, which may answer later. Generation
    // starts only inside that callback.
    m_harnesses.catalog(harness).modelIDForGeneration(
        [this, transcript, harness, then = std::move(then)](std::string modelID) {
            // Any harness other than opencode uses the Codex generator.
            const std::shared_ptr<MemoGenerating> generator =
                harness == MemoHarness::opencode ? m_services.openCodeGenerator : m_services.codexGenerator;
            m_workers.start(
                [generator, transcript, modelID = std::move(modelID), then](std::stop_token stop) {
                    MemoResult memo = generator->generateMemo(transcript, modelID, stop);
                    return [memo = std::move(memo), then](AppMemos&) { then(memo); };
                },
                [then](const std::string& cause) {
                    return [then, cause](AppMemos&) {
                        then(std::unexpected(
                            MemoGenerationError::other("The memo could not be generated: " + cause)));
                    };
                });
        });
}

void AppMemos::showMemo(const MemoArtifact& memo, const Uuid& sessionId) {
    // The memo is cached for its session even when another session is selected. Only the selected
    // session's view is updated directly; otherwise the selection's sidecars are refreshed.
    m_library.cacheGeneratedMemo(sessionId, memo);
    if (m_library.selectedSessionID() == sessionId) {
        m_library.setCurrentMemo(std::optional<MemoArtifact>(memo));
    } else {
        m_library.refreshSelectedSidecars();
    }
}

void AppMemos::showTranscript(const TranscriptDocument& transcript, const Uuid& sessionId) {
    // Unlike showMemo, nothing is cached here. A transcript for another session only triggers a
    // refresh of the selection's sidecars.
    if (m_library.selectedSessionID() == sessionId) {
        m_library.setCurrentTranscript(std::optional<TranscriptDocument>{transcript});
    } else {
        m_library.refreshSelectedSidecars();
    }
}

// The localized error becomes both the stored errorMessage and the banner, while line becomes the
// statusMessage. The changes apply to the caller's copy of the session and are saved through
// updateSession.
void AppMemos::reportRoadFailure(RecordingSession& session, ProcessingState state, const QString& line,
                                 const AppError& error) {
    const QString sentence = AppLocalization::localizedError(error, m_language);
    session.state = state;
    session.errorMessage = sentence.toStdString();
    session.statusMessage = line.toStdString();
    m_library.updateSession(session);
    m_host->showBanner(sentence);
}

void AppMemos::runMemoTail(RecordingSession session, const TranscriptDocument& transcript,
                           MemoHarness harness, QString failureLine, Finish finish) {
    generateMemo(
        transcript, harness,
        [this, session = std::move(session), failureLine = std::move(failureLine),
         finish = std::move(finish)](MemoResult memo) mutable {
            if (!memo) {
                // A failed generation marks the session memoFailed with the given status line, and
                // finishes.
                reportRoadFailure(session, ProcessingState::memoFailed, failureLine, AppError(memo.error()));
                finish(std::nullopt);
                return;
            }
            // A session deleted during generation ends quietly: nothing is saved and no failure is
            // shown.
            if (isDeleted(session.id)) {
                finish(std::nullopt);
                return;
            }
            saveMemoThenName(std::move(session), std::move(*memo), std::move(failureLine), std::move(finish));
        });
}

void AppMemos::saveMemoThenName(RecordingSession session, MemoArtifact memo, QString failureLine,
                                Finish finish) {
    // The memo's file and the audio's new names are written on the list's writer thread, in
    // order with the list's saves and a deletion of the session's folder.
    auto failed = [guard = QPointer<AppMemos>(this), session, failureLine, finish](const std::string& cause) {
        postToMainThread(guard, [session, failureLine, finish, cause](AppMemos& memos) mutable {
            memos.reportRoadFailure(session, ProcessingState::memoFailed, failureLine,
                                    AppError::other("The memo could not be saved: " + cause));
            finish(std::nullopt);
        });
    };
    m_library.runInStoreOrder(
        [store = m_services.store, guard = QPointer<AppMemos>(this), session = std::move(session),
         memo = std::move(memo), failureLine = std::move(failureLine), finish = std::move(finish)]() mutable {
            // renamed stays nullopt unless the memo was saved and the trimmed suggested title is
            // not empty. This lets memoSaved tell "no rename tried" apart from "rename failed".
            SavedMemo result{.saved = store->saveMemo(memo, session.id), .renamed = std::nullopt};
            if (result.saved) {
                session.memoPath = result.saved->string();
                const std::string title = UnicodeText::trimmed(memo.suggestedTitle);
                if (!title.empty()) {
                    // The rename works on a titled copy, so the session itself keeps its old title
                    // until memoSaved takes the renamed session.
                    RecordingSession titled = session;
                    titled.title = title;
                    result.renamed = store->renameFinalAudioFiles(titled, title);
                }
            }
            postToMainThread(guard, [session = std::move(session), memo = std::move(memo),
                                     result = std::move(result), failureLine = std::move(failureLine),
                                     finish = std::move(finish)](AppMemos& memos) {
                memos.memoSaved(session, memo, result, failureLine, finish);
            });
        },
        std::move(failed));
}

void AppMemos::memoSaved(RecordingSession session, const MemoArtifact& memo, const SavedMemo& result,
                         const QString& failureLine, const Finish& finish) {
    // A failed memo write ends the chain as memoFailed. Nothing is shown, and the audio was not
    // renamed.
    if (!result.saved) {
        reportRoadFailure(session, ProcessingState::memoFailed, failureLine, AppError(result.saved.error()));
        finish(std::nullopt);
        return;
    }
    // A deletion during the write wins over a successful save: the memo is neither shown nor
    // recorded on the session.
    if (isDeleted(session.id)) {
        finish(std::nullopt);
        return;
    }
    showMemo(memo, session.id);
    // A successful rename supplies the whole session, carrying the new title and paths. For
    // example, if the suggested title is only spaces, renamed stays empty and the old title
    // remains.
    if (result.renamed && *result.renamed) {
        session = **result.renamed;
    } else if (result.renamed) {
        const FileStoreFailure& failure = result.renamed->error();
        m_host->showBanner(audioRenameFailedMessage(AppError(failure), m_language));
        // Even when the rename fails, the session still takes the memo's trimmed title, and the
        // banner reports the failure.
        session.title = UnicodeText::trimmed(memo.suggestedTitle);
        // The store moves a renamed file back when the next one fails; should that fail too, the
        // session follows the file to where it was left, so it never names a missing file.
        if (const auto& stranded = failure.failedRollback()) {
            session.originalAudioPath = stranded->path().string();
        }
    }
    // The session is marked complete whether or not the rename succeeded.
    session.state = ProcessingState::complete;
    session.statusMessage = statusMemoFinished(m_language).toStdString();
    m_library.updateSession(session);
    finish(std::nullopt);
}

void AppMemos::processSelectedSession() {
    // With no selection, or no usable audio path, nothing starts and runBusy is not called.
    const std::optional<RecordingSession> selected = m_library.selectedSession();
    const std::optional<std::string> audio = selected ? selected->bestAudioPath() : std::nullopt;
    if (!audio) {
        return;
    }
    m_host->runBusy([this, session = *selected, audio = *audio](Finish finish) mutable {
        const AppLanguage language = m_language;
        // The transcribing state is saved before the worker starts, and an earlier error message
        // is cleared so it does not linger.
        session.state = ProcessingState::transcribing;
        session.statusMessage = statusSpeechRunning(language).toStdString();
        session.errorMessage.reset();
        m_library.updateSession(session);
        // One pass over the whole file, with its own speaker labels.
        m_workers.start(
            [speech = m_services.speech, audio, session, hint = languageHintCode(language),
             finish](std::stop_token stop) mutable {
                // The hint comes from the interface language. The session and the audio path were
                // copied when the task began.
                auto transcript = speech->transcribeAndDiarize(audio, session.id, hint, 0, stop);
                return [transcript = std::move(transcript), session, finish](AppMemos& memos) mutable {
                    // A recognition error marks the session transcriptionFailed, with the "no
                    // transcript" status, and finishes.
                    if (!transcript) {
                        memos.reportRoadFailure(session, ProcessingState::transcriptionFailed,
                                                statusNoTranscript(memos.m_language),
                                                AppError(transcript.error()));
                        finish(std::nullopt);
                        return;
                    }
                    memos.saveTranscriptThenMemo(std::move(session), std::move(*transcript),
                                                 std::move(finish));
                };
            },
            [session, finish](const std::string& cause) {
                return [session, finish, cause](AppMemos& memos) mutable {
                    memos.reportRoadFailure(
                        session, ProcessingState::transcriptionFailed, statusNoTranscript(memos.m_language),
                        AppError(SpeechEngineError(SpeechEngineError::Case::recognitionFailed, cause)));
                    finish(std::nullopt);
                };
            });
    });
}

void AppMemos::saveTranscriptThenMemo(RecordingSession session, TranscriptDocument transcript, Finish finish,
                                      std::function<void()> writeFailed) {
    // A session deleted before the save begins is not written at all.
    if (isDeleted(session.id)) {
        finish(std::nullopt);
        return;
    }
    // The write waits for the disk behind the list's saves; the main thread does not.
    auto failed = [guard = QPointer<AppMemos>(this), session, finish, writeFailed](const std::string& cause) {
        postToMainThread(guard, [session, finish, writeFailed, cause](AppMemos& memos) mutable {
            if (writeFailed) {
                writeFailed();
            }
            memos.reportRoadFailure(session, ProcessingState::transcriptionFailed,
                                    statusNoTranscript(memos.m_language),
                                    AppError::other("The transcript could not be saved: " + cause));
            finish(std::nullopt);
        });
    };
    m_library.runInStoreOrder(
        [store = m_services.store, guard = QPointer<AppMemos>(this), session = std::move(session),
         transcript = std::move(transcript), finish = std::move(finish),
         writeFailed = std::move(writeFailed)]() mutable {
            // The write runs on the store's ordered thread. Its result, including an error, is
            // carried back to the main thread.
            auto saved = store->saveTranscript(transcript, session.id);
            postToMainThread(guard, [session = std::move(session), transcript = std::move(transcript),
                                     saved = std::move(saved), finish = std::move(finish),
                                     writeFailed = std::move(writeFailed)](AppMemos& memos) {
                memos.transcriptSaved(session, transcript, saved, finish, writeFailed);
            });
        },
        std::move(failed));
}

void AppMemos::transcriptSaved(RecordingSession session, const TranscriptDocument& transcript,
                               const FileStore::Result<std::filesystem::path>& saved, const Finish& finish,
                               const std::function<void()>& writeFailed) {
    // Deletion is checked before the save result, so even a failed write is not reported for a
    // deleted session.
    if (isDeleted(session.id)) {
        finish(std::nullopt);
        return;
    }
    if (!saved) {
        if (writeFailed) {
            writeFailed();
        }
        reportRoadFailure(session, ProcessingState::transcriptionFailed, statusNoTranscript(m_language),
                          AppError(saved.error()));
        finish(std::nullopt);
        return;
    }
    // The saved path, the memoGenerating state and the status are stored before generation, so a
    // failed memo keeps the transcript path.
    showTranscript(transcript, session.id);
    session.transcriptPath = saved->string();
    session.state = ProcessingState::memoGenerating;
    // The harness is read now, when the transcript is saved, not when processing started.
    const MemoHarness harness = m_harnesses.selectedHarness();
    session.statusMessage = statusGeneratingMemo(harness, m_language).toStdString();
    m_library.updateSession(session);
    runMemoTail(session, transcript, harness, statusNoMemo(m_language), finish);
}

void AppMemos::retryMemo() {
    const std::optional<RecordingSession> selected = m_library.selectedSession();
    const std::optional<TranscriptDocument>& current = m_library.currentTranscript();
    // A retry needs a transcript on screen that belongs to the selected session. Otherwise it
    // returns without starting busy work.
    if (!current || !selected || !(current->sessionID == selected->id)) {
        return;
    }
    // The transcript on screen, as it is: the file is neither read again nor written.
    m_host->runBusy([this, session = *selected, transcript = *current](Finish finish) mutable {
        // The harness is read when the busy task starts. A failure then uses the retry-failed line
        // instead of the first-run one.
        const MemoHarness harness = m_harnesses.selectedHarness();
        session.state = ProcessingState::memoGenerating;
        session.statusMessage = statusRetryingMemo(harness, m_language).toStdString();
        session.errorMessage.reset();
        m_library.updateSession(session);
        runMemoTail(session, transcript, harness, statusRetryFailed(m_language), finish);
    });
}

// ---- Texts ----

std::string AppMemos::languageHintCode(AppLanguage language) {
    // English, and any unlisted language, gives "en".
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return "pt";
    case AppLanguage::spanish:
        return "es";
    case AppLanguage::english:
        break;
    }
    return "en";
}

QString AppMemos::statusSpeechRunning(AppLanguage language) {
    // The transcribing status text, in the given language, for the session while speech runs.
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::transcribingOnDevice, language));
}

QString AppMemos::statusNoTranscript(AppLanguage language) {
    // The status for a session whose recording was kept but produced no transcript.
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::recordingSavedTranscriptionFailed, language));
}

QString AppMemos::statusGeneratingMemo(MemoHarness harness, AppLanguage language) {
    // The harness's display name fills the phrase's "harness" placeholder.
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::generatingMemoWith, language,
                            {{"harness", AppLocalization::harnessDisplayNameUtf8(harness)}}));
}

QString AppMemos::statusRetryingMemo(MemoHarness harness, AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::phrase(
        AppPhrase::memoRetrying, language, {{"harness", AppLocalization::harnessDisplayNameUtf8(harness)}}));
}

QString AppMemos::statusMemoFinished(AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::memoComplete, language));
}

// The status for a first memo attempt that failed after the transcript was saved.
QString AppMemos::statusNoMemo(AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::transcriptSavedMemoFailed, language));
}

// The retry path uses this status in place of statusNoMemo.
QString AppMemos::statusRetryFailed(AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::memoRetryFailed, language));
}

QString AppMemos::audioRenameFailedMessage(const AppError& error, AppLanguage language) {
    // The rename error's full localized sentence is placed into the audio-rename phrase.
    const std::string sentence = AppLocalization::localizedError(error, language).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::audioRenameFailed, language, {{"error", sentence}}));
}

} // namespace vz
