#pragma once

#include "app/model/AppError.h"
#include "app/model/WorkerThreads.h"
#include "core/base/Uuid.h"
#include "core/library/FileStore.h"
#include "core/memo/MemoGenerationError.h"
#include "core/memo/MemoHarness.h"
#include "core/records/MemoArtifact.h"
#include "core/records/ProcessingState.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"
#include "core/text/AppLanguage.h"

#include <QObject>
#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vz {

class AppModel;
class AppHarnesses;

// The memo at the end of a session's road, also when it is asked for again: the whole road from
// the audio (reprocessing) or the memo alone from the transcript on screen (retry). The harness
// runs on a worker thread; the store's writes run on the library's writer thread, in order with
// the list's saves, and their results come back to the main thread. Lives on the main thread.
class AppMemos : public QObject {
    Q_OBJECT

public:
    // Called once, on the main thread, when a long action ends; with the error nothing else
    // reported.
    using Finish = std::function<void(std::optional<AppError>)>;
    using MemoResult = std::expected<MemoArtifact, MemoGenerationError>;

    AppMemos(AppModel& model, AppHarnesses& harnesses, QObject* parent = nullptr);
    ~AppMemos() override;

    // Runs the whole road again for the selected session from its audio, or only its memo.
    void processSelectedSession();
    void retryMemo();
    // Asks the harness for the memo, saves it, names the session and its audio after the memo's
    // title and marks it complete. A failure leaves the session memoFailed with `failureLine`.
    void runMemoTail(RecordingSession session, const TranscriptDocument& transcript, MemoHarness harness,
                     QString failureLine, Finish finish);
    // Shows a new transcript when it belongs to the selected session; otherwise reloads the
    // selection's files.
    void showTranscript(const TranscriptDocument& transcript, const Uuid& sessionId);

    // The code a transcript's language hint takes: "en", "pt" or "es".
    static std::string languageHintCode(AppLanguage language);
    // The status lines and banners of a session's road.
    static QString statusSpeechRunning(AppLanguage language);
    static QString statusNoTranscript(AppLanguage language);
    static QString statusGeneratingMemo(MemoHarness harness, AppLanguage language);
    static QString statusRetryingMemo(MemoHarness harness, AppLanguage language);
    static QString statusMemoFinished(AppLanguage language);
    static QString statusNoMemo(AppLanguage language);
    static QString statusRetryFailed(AppLanguage language);
    static QString audioRenameFailedMessage(const AppError& error, AppLanguage language);

private:
    // What the writer thread did with a generated memo.
    struct SavedMemo {
        FileStore::Result<std::filesystem::path> saved;
        // Set when the memo named a title and the memo was saved.
        std::optional<FileStore::Result<RecordingSession>> renamed;
    };

    void generateMemo(const TranscriptDocument& transcript, MemoHarness harness,
                      std::function<void(MemoResult)> then);
    void saveMemoThenName(RecordingSession session, MemoArtifact memo, QString failureLine, Finish finish);
    void memoSaved(RecordingSession session, const MemoArtifact& memo, const SavedMemo& result,
                   const QString& failureLine, const Finish& finish);
    void transcribed(RecordingSession session, const TranscriptDocument& transcript, Finish finish);
    void transcriptSaved(RecordingSession session, const TranscriptDocument& transcript,
                         const FileStore::Result<std::filesystem::path>& saved, const Finish& finish);
    void showMemo(const MemoArtifact& memo, const Uuid& sessionId);
    // Ends a road: the session takes the failure, its sentence and line, and the banner the sentence.
    void reportRoadFailure(RecordingSession& session, ProcessingState state, const QString& line,
                           const AppError& error);
    bool isDeleted(const Uuid& sessionId) const;

    AppModel& m_model;
    AppHarnesses& m_harnesses;
    // Last: stopped and joined before anything they use goes away.
    WorkerThreads<AppMemos> m_workers{*this};
};

} // namespace vz
