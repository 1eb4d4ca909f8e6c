#pragma once

#include "app/model/AppError.h"
#include "app/model/WorkerThreads.h"
#include "core/base/Uuid.h"
#include "core/library/FileStore.h"
#include "core/memo/MemoGenerationError.h"
#include "core/records/MemoHarness.h"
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
#include <memory>
#include <optional>
#include <string>

namespace vz {

class AppHarnesses;
class AppLibrary;
class MemoGenerating;
class SpeechProcessing;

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

    // What the memos ask of the rest of the application: the banner and the busy flag. The model
    // is the host in the program; a test can stand in for it to build the area alone.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void showBanner(const QString& message) = 0;
        // Runs one long user action: `operation` starts it and calls its finish when it is over.
        virtual void runBusy(const std::function<void(Finish)>& operation) = 0;
    };

    struct Services {
        std::shared_ptr<FileStore> store;
        std::shared_ptr<SpeechProcessing> speech;
        std::shared_ptr<MemoGenerating> codexGenerator;
        std::shared_ptr<MemoGenerating> openCodeGenerator;
    };

    // The library holds the sessions, the selection's transcript and memo, and writes the files
    // in order with its saves; the harnesses say which tool and model write the memo.
    AppMemos(std::unique_ptr<Host> host, AppLibrary& library, AppHarnesses& harnesses, AppLanguage language,
             Services services, QObject* parent = nullptr);
    ~AppMemos() override;

    // Runs the whole road again for the selected session from its audio, or only its memo.
    void processSelectedSession();
    void retryMemo();
    // Asks the harness for the memo, saves it, names the session and its audio after the memo's
    // title and marks it complete. A failure leaves the session memoFailed with `failureLine`.
    void runMemoTail(RecordingSession session, const TranscriptDocument& transcript, MemoHarness harness,
                     QString failureLine, Finish finish);
    // The road from a session's new transcript: written behind the list's saves, shown, and on to
    // the memo. A failed write fails the transcription; `writeFailed` runs first then. Nothing is
    // done for a session deleted meanwhile.
    void saveTranscriptThenMemo(RecordingSession session, TranscriptDocument transcript, Finish finish,
                                std::function<void()> writeFailed = {});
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
    void transcriptSaved(RecordingSession session, const TranscriptDocument& transcript,
                         const FileStore::Result<std::filesystem::path>& saved, const Finish& finish,
                         const std::function<void()>& writeFailed);
    void showMemo(const MemoArtifact& memo, const Uuid& sessionId);
    // Ends a road: the session takes the failure, its sentence and line, and the banner the sentence.
    void reportRoadFailure(RecordingSession& session, ProcessingState state, const QString& line,
                           const AppError& error);
    bool isDeleted(const Uuid& sessionId) const;

    std::unique_ptr<Host> m_host;
    AppLibrary& m_library;
    AppHarnesses& m_harnesses;
    const AppLanguage m_language;
    Services m_services;
    // Last: stopped and joined before anything they use goes away.
    WorkerThreads<AppMemos> m_workers{*this};
};

} // namespace vz
