#include "app/model/AppMemos.h"

#include "app/model/AppHarnesses.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/model/LibrarySearchText.h"
#include "core/text/TextCatalog.h"

namespace vz {

AppMemos::AppMemos(AppModel& model, AppHarnesses& harnesses, QObject* parent)
    : QObject(parent), m_model(model), m_harnesses(harnesses) {}

AppMemos::~AppMemos() = default;

bool AppMemos::isDeleted(const Uuid& sessionId) const {
    return m_model.deletedSessionIDs().contains(sessionId);
}

void AppMemos::generateMemo(const TranscriptDocument& transcript, MemoHarness harness,
                            std::function<void(MemoResult)> then) {
    m_harnesses.catalog(harness).modelIDForGeneration([this, transcript, harness,
                                                       then = std::move(then)](std::string modelID) {
        const std::shared_ptr<MemoGenerating> generator =
            harness == MemoHarness::opencode ? m_model.openCodeMemoGenerator() : m_model.memoGenerator();
        m_workers.start([generator, transcript, modelID = std::move(modelID), then](std::stop_token stop) {
            MemoResult memo = generator->generateMemo(transcript, modelID, stop);
            return [memo = std::move(memo), then](AppMemos&) { then(memo); };
        });
    });
}

void AppMemos::showMemo(const MemoArtifact& memo, const Uuid& sessionId) {
    m_model.cacheGeneratedMemo(sessionId, memo);
    if (m_model.selectedSessionID() == sessionId) {
        m_model.setCurrentMemo(std::optional<MemoArtifact>(memo));
    } else {
        m_model.refreshSelectedSidecars();
    }
}

void AppMemos::showTranscript(const TranscriptDocument& transcript, const Uuid& sessionId) {
    if (m_model.selectedSessionID() == sessionId) {
        m_model.setCurrentTranscript(std::optional<TranscriptDocument>{transcript});
    } else {
        m_model.refreshSelectedSidecars();
    }
}

void AppMemos::reportRoadFailure(RecordingSession& session, ProcessingState state, const QString& line,
                                 const AppError& error) {
    const QString sentence = AppModel::userFacingError(error, m_model.appLanguage());
    session.state = state;
    session.errorMessage = sentence.toStdString();
    session.statusMessage = line.toStdString();
    m_model.updateSession(session);
    m_model.setBannerMessage(sentence);
}

void AppMemos::runMemoTail(RecordingSession session, const TranscriptDocument& transcript,
                           MemoHarness harness, QString failureLine, Finish finish) {
    generateMemo(
        transcript, harness,
        [this, session = std::move(session), failureLine = std::move(failureLine),
         finish = std::move(finish)](MemoResult memo) mutable {
            if (!memo) {
                reportRoadFailure(session, ProcessingState::memoFailed, failureLine, AppError(memo.error()));
                finish(std::nullopt);
                return;
            }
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
    m_model.runInStoreOrder([store = m_model.fileStore(), guard = QPointer<AppMemos>(this),
                             session = std::move(session), memo = std::move(memo),
                             failureLine = std::move(failureLine), finish = std::move(finish)]() mutable {
        SavedMemo result{.saved = store->saveMemo(memo, session.id), .renamed = std::nullopt};
        if (result.saved) {
            session.memoPath = result.saved->string();
            const std::string title = LibrarySearchText::trimmed(memo.suggestedTitle);
            if (!title.empty()) {
                RecordingSession titled = session;
                titled.title = title;
                result.renamed = store->renameFinalAudioFiles(titled, title);
            }
        }
        postToMainThread(guard,
                         [session = std::move(session), memo = std::move(memo), result = std::move(result),
                          failureLine = std::move(failureLine), finish = std::move(finish)](AppMemos& memos) {
                             memos.memoSaved(session, memo, result, failureLine, finish);
                         });
    });
}

void AppMemos::memoSaved(RecordingSession session, const MemoArtifact& memo, const SavedMemo& result,
                         const QString& failureLine, const Finish& finish) {
    if (!result.saved) {
        reportRoadFailure(session, ProcessingState::memoFailed, failureLine, AppError(result.saved.error()));
        finish(std::nullopt);
        return;
    }
    if (isDeleted(session.id)) {
        finish(std::nullopt);
        return;
    }
    showMemo(memo, session.id);
    if (result.renamed && *result.renamed) {
        session = **result.renamed;
    } else if (result.renamed) {
        const FileStoreFailure& failure = result.renamed->error();
        m_model.setBannerMessage(audioRenameFailedMessage(AppError(failure), m_model.appLanguage()));
        session.title = LibrarySearchText::trimmed(memo.suggestedTitle);
        // The store moves a renamed file back when the next one fails; should that fail too, the
        // session follows the file to where it was left, so it never names a missing file.
        if (const auto& stranded = failure.failedRollback()) {
            session.originalAudioPath = stranded->path().string();
        }
    }
    session.state = ProcessingState::complete;
    session.statusMessage = statusMemoFinished(m_model.appLanguage()).toStdString();
    m_model.updateSession(session);
    finish(std::nullopt);
}

void AppMemos::processSelectedSession() {
    const std::optional<RecordingSession> selected = m_model.selectedSession();
    const std::optional<std::string> audio = selected ? selected->bestAudioPath() : std::nullopt;
    if (!audio) {
        return;
    }
    m_model.runBusy([this, session = *selected, audio = *audio](Finish finish) mutable {
        const AppLanguage language = m_model.appLanguage();
        session.state = ProcessingState::transcribing;
        session.statusMessage = statusSpeechRunning(language).toStdString();
        session.errorMessage.reset();
        m_model.updateSession(session);
        // One pass over the whole file, with its own speaker labels.
        m_workers.start([speech = m_model.speechProcessor(), audio, session,
                         hint = languageHintCode(language), finish](std::stop_token stop) mutable {
            auto transcript = speech->transcribeAndDiarize(audio, session.id, hint, 0, stop);
            return [transcript = std::move(transcript), session, finish](AppMemos& memos) mutable {
                if (!transcript) {
                    memos.reportRoadFailure(session, ProcessingState::transcriptionFailed,
                                            statusNoTranscript(memos.m_model.appLanguage()),
                                            AppError(transcript.error()));
                    finish(std::nullopt);
                    return;
                }
                memos.transcribed(std::move(session), *transcript, std::move(finish));
            };
        });
    });
}

void AppMemos::transcribed(RecordingSession session, const TranscriptDocument& transcript, Finish finish) {
    if (isDeleted(session.id)) {
        finish(std::nullopt);
        return;
    }
    m_model.runInStoreOrder([store = m_model.fileStore(), guard = QPointer<AppMemos>(this),
                             session = std::move(session), transcript, finish = std::move(finish)]() mutable {
        auto saved = store->saveTranscript(transcript, session.id);
        postToMainThread(guard, [session = std::move(session), transcript = std::move(transcript),
                                 saved = std::move(saved), finish = std::move(finish)](AppMemos& memos) {
            memos.transcriptSaved(session, transcript, saved, finish);
        });
    });
}

void AppMemos::transcriptSaved(RecordingSession session, const TranscriptDocument& transcript,
                               const FileStore::Result<std::filesystem::path>& saved, const Finish& finish) {
    const AppLanguage language = m_model.appLanguage();
    if (!saved) {
        reportRoadFailure(session, ProcessingState::transcriptionFailed, statusNoTranscript(language),
                          AppError(saved.error()));
        finish(std::nullopt);
        return;
    }
    if (isDeleted(session.id)) {
        finish(std::nullopt);
        return;
    }
    showTranscript(transcript, session.id);
    session.transcriptPath = saved->string();
    session.state = ProcessingState::memoGenerating;
    const MemoHarness harness = m_harnesses.selectedHarness();
    session.statusMessage = statusGeneratingMemo(harness, language).toStdString();
    m_model.updateSession(session);
    runMemoTail(session, transcript, harness, statusNoMemo(language), finish);
}

void AppMemos::retryMemo() {
    const std::optional<RecordingSession> selected = m_model.selectedSession();
    const std::optional<TranscriptDocument>& current = m_model.currentTranscript();
    if (!current || !selected || !(current->sessionID == selected->id)) {
        return;
    }
    // The transcript on screen, as it is: the file is neither read again nor written.
    m_model.runBusy([this, session = *selected, transcript = *current](Finish finish) mutable {
        const MemoHarness harness = m_harnesses.selectedHarness();
        session.state = ProcessingState::memoGenerating;
        session.statusMessage = statusRetryingMemo(harness, m_model.appLanguage()).toStdString();
        session.errorMessage.reset();
        m_model.updateSession(session);
        runMemoTail(session, transcript, harness, statusRetryFailed(m_model.appLanguage()), finish);
    });
}

// ---- Texts ----

std::string AppMemos::languageHintCode(AppLanguage language) {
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
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::transcribingOnDevice, language));
}

QString AppMemos::statusNoTranscript(AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::recordingSavedTranscriptionFailed, language));
}

QString AppMemos::statusGeneratingMemo(MemoHarness harness, AppLanguage language) {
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

QString AppMemos::statusNoMemo(AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::transcriptSavedMemoFailed, language));
}

QString AppMemos::statusRetryFailed(AppLanguage language) {
    return AppLocalization::fromUtf8(TextCatalog::text(AppText::memoRetryFailed, language));
}

QString AppMemos::audioRenameFailedMessage(const AppError& error, AppLanguage language) {
    const std::string sentence = AppModel::userFacingError(error, language).toStdString();
    return AppLocalization::fromUtf8(
        TextCatalog::phrase(AppPhrase::audioRenameFailed, language, {{"error", sentence}}));
}

} // namespace vz
