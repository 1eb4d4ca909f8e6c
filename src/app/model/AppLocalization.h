#pragma once

#include "app/model/AppError.h"
#include "app/model/ChunkedTranscriptionError.h"
#include "core/records/MemoHarness.h"
#include "core/records/ProcessingState.h"
#include "core/records/RecordingSession.h"
#include "core/records/SourceMode.h"
#include "core/text/AppLanguage.h"
#include "core/text/AppText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// The interface texts for the application and its views, read from the one text catalog. Every
// function is pure, never fails and may run on any thread.
class AppLocalization {
public:
    AppLocalization() = delete;

    // The language chosen from the system's preferred languages, most preferred first.
    static AppLanguage preferredLanguage(const std::vector<std::string>& identifiers);

    static QString value(AppText key, AppLanguage language);
    // A catalog or tool text (UTF-8) as a QString.
    static QString fromUtf8(std::string_view text);
    static QString processingStateTitle(ProcessingState state, AppLanguage language);

    // "Codex" or "OpenCode" in every language.
    static QString harnessDisplayName(MemoHarness harness);
    // The same name as UTF-8, for the catalog's phrases.
    static std::string harnessDisplayNameUtf8(MemoHarness harness);
    static QString installMemoHarnessTitle(MemoHarness harness, AppLanguage language);
    static QString memoHarnessInstallRunningMessage(MemoHarness harness, AppLanguage language);
    static QString memoHarnessInstallConfirmationTitle(MemoHarness harness, AppLanguage language);
    static QString memoHarnessInstallConfirmationMessage(const QString& command, MemoHarness harness,
                                                         AppLanguage language);
    static QString generatedByMemoHarness(MemoHarness harness, AppLanguage language);

    static QString codexModelsEmptyMessage(const QString& fallback, AppLanguage language);
    static QString codexModelsErrorMessage(const QString& fallback, AppLanguage language);
    static QString openCodeModelsEmptyMessage(const QString& fallback, AppLanguage language);
    static QString openCodeModelsErrorMessage(const QString& fallback, AppLanguage language);

    // A missing or empty title reads "this recording"; a title of spaces is used as it is.
    static QString deleteRecordingMessage(const std::optional<QString>& title, AppLanguage language);
    static QString noMemoMessage(MemoHarness harness, AppLanguage language);
    static QString memoFailedMessage(MemoHarness harness, AppLanguage language);

    // Status, duration and capture mode, each as "label: value".
    static QStringList memoDetails(const RecordingSession& session, AppLanguage language);
    // Whether audio, transcript and memo are saved (by the session's paths; files are not read).
    static QStringList fileDetails(const RecordingSession& session, AppLanguage language);

    // Only exactly 1 takes the singular.
    static QString segmentCount(std::int64_t count, AppLanguage language);
    static QString speakerCount(std::int64_t count, AppLanguage language);
    static QString localizedCaptureModeOption(SourceMode mode, AppLanguage language);

    // One sentence for any error.
    static QString localizedError(const AppError& error, AppLanguage language);
    static QString localizedError(const ChunkedTranscriptionError& error, AppLanguage language);
    // "Storage failed: " and the error's sentence.
    static QString storageFailed(const AppError& error, AppLanguage language);

    static QString chunkFailure(std::int64_t index, const AppError& error, AppLanguage language);
    static QString chunksFailed(const QStringList& lines, AppLanguage language);

    // Whole minutes and seconds, "%02d:%02d"; the fraction is dropped, and negative or non-finite
    // seconds count as 0. Minutes are not limited to two digits.
    static QString formatLocalizedDuration(double seconds);

    // A time-out's seconds rounded half away from zero; non-finite counts as 0.
    static std::int64_t roundedSeconds(double seconds);
};

} // namespace vz
