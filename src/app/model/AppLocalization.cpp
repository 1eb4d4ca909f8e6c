/*
 * Turns model values such as processing states, harnesses, sessions, counts, durations and errors
 * into interface strings in the requested language. The helpers in the anonymous namespace look up
 * a TextCatalog text or phrase by key and language, fill named arguments such as "harness",
 * "fallback", "count" or "detail", and convert the UTF-8 result to a QString. The public static
 * methods only choose the key and its arguments for a value and pass them to those helpers. Errors
 * follow their own path: localizedError visits the AppError variant and hands each alternative to
 * a sentence builder for its type, and storageFailed and chunkFailure put that sentence into a
 * larger phrase. No state is kept between calls.
 */
#include "app/model/AppLocalization.h"

#include "core/text/TextCatalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace vz {

namespace {

// Qt reads the std::string as UTF-8, so catalog texts keep any non-ASCII characters.
QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
QString qs(std::string_view text) {
    // The size is passed explicitly, so the view does not need to end in a null character and any
    // embedded nulls are kept.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The arguments default to none, so phrases without placeholders are called with just a key and a
// language.
QString phrase(AppPhrase key, AppLanguage language, std::initializer_list<TextArgument> arguments = {}) {
    return qs(TextCatalog::phrase(key, language, arguments));
}

QString harnessPhrase(AppPhrase key, MemoHarness harness, AppLanguage language) {
    // The UTF-8 name is used directly, so no QString round trip is needed to fill the "harness"
    // placeholder.
    return phrase(key, language, {{"harness", AppLocalization::harnessDisplayNameUtf8(harness)}});
}

QString fallbackPhrase(AppPhrase key, const QString& fallback, AppLanguage language) {
    // The fallback is converted to UTF-8 because catalog arguments are std::string values.
    const std::string name = fallback.toStdString();
    return phrase(key, language, {{"fallback", name}});
}

QString countPhrase(AppPhrase one, AppPhrase other, std::int64_t count, AppLanguage language) {
    // Only exactly 1 takes the singular phrase, which gets no argument. Every other value,
    // including 0 and negatives, takes the plural phrase with the number as written by
    // std::to_string. For example, a count of 0 fills "count" with "0".
    if (count == 1) {
        return phrase(one, language);
    }
    const std::string number = std::to_string(count);
    return phrase(other, language, {{"count", number}});
}

QString detailPhrase(AppPhrase key, const std::string& detail, AppLanguage language) {
    return phrase(key, language, {{"detail", detail}});
}

QString detailLine(AppText label, const QString& value, AppLanguage language) {
    // The label is itself a catalog text in the same language. The value arrives already
    // localized, and the detailLine phrase decides how the two are arranged.
    const std::string labelText(TextCatalog::text(label, language));
    const std::string valueText = value.toStdString();
    return phrase(AppPhrase::detailLine, language, {{"label", labelText}, {"value", valueText}});
}

QString codexMemoSentence(const CodexMemoError& error, AppLanguage language) {
    // The four cases listed here carry the error's detail text into the phrase. codexNotFound
    // breaks out of the switch to the phrase after it, which takes no detail and also covers any
    // value outside the listed cases.
    switch (error.kind()) {
    case CodexMemoError::Case::notLoggedIn:
        return detailPhrase(AppPhrase::codexNotLoggedIn, error.detail(), language);
    case CodexMemoError::Case::executionFailed:
        return detailPhrase(AppPhrase::codexExecutionFailed, error.detail(), language);
    case CodexMemoError::Case::invalidJSON:
        return detailPhrase(AppPhrase::codexInvalidJSON, error.detail(), language);
    case CodexMemoError::Case::modelCatalogUnavailable:
        return detailPhrase(AppPhrase::codexModelCatalogUnavailable, error.detail(), language);
    case CodexMemoError::Case::codexNotFound:
        break;
    }
    return phrase(AppPhrase::codexNotFound, language);
}

QString openCodeMemoSentence(const OpenCodeMemoError& error, AppLanguage language) {
    // This has the same shape as the Codex switch: three cases pass their detail, and
    // opencodeNotFound, or any unlisted value, falls through to the not-found phrase.
    switch (error.kind()) {
    case OpenCodeMemoError::Case::executionFailed:
        return detailPhrase(AppPhrase::openCodeExecutionFailed, error.detail(), language);
    case OpenCodeMemoError::Case::invalidJSON:
        return detailPhrase(AppPhrase::openCodeInvalidJSON, error.detail(), language);
    case OpenCodeMemoError::Case::modelCatalogUnavailable:
        return detailPhrase(AppPhrase::openCodeModelCatalogUnavailable, error.detail(), language);
    case OpenCodeMemoError::Case::opencodeNotFound:
        break;
    }
    return phrase(AppPhrase::openCodeNotFound, language);
}

// Both install errors have the same cases and the same sentences.
template <class InstallError> QString installSentence(const InstallError& error, AppLanguage language) {
    // Only installationFailed carries a detail. Every other case, for either installer, yields the
    // not-found phrase.
    if (error.kind() == InstallError::Case::installationFailed) {
        return detailPhrase(AppPhrase::npmInstallationFailed, error.detail(), language);
    }
    return phrase(AppPhrase::npmNotFound, language);
}

QString processSentence(const ProcessRunnerError& error, AppLanguage language) {
    switch (error.kind()) {
    case ProcessRunnerError::Case::launchFailed:
        return detailPhrase(AppPhrase::processLaunchFailed, error.detail(), language);
    case ProcessRunnerError::Case::timedOut: {
        // The timeout is rounded half away from zero before printing. For example, 29.6 becomes
        // "30" and 2.5 becomes "3".
        const std::string seconds = std::to_string(AppLocalization::roundedSeconds(error.timeoutSeconds()));
        return phrase(AppPhrase::processTimedOut, language, {{"seconds", seconds}});
    }
    case ProcessRunnerError::Case::cancelled:
        // Cancelled falls through to the general operation-cancelled phrase, as does any unlisted
        // case.
        break;
    }
    return phrase(AppPhrase::operationCancelled, language);
}

// Clamped to a range every integer type below holds before converting.
std::int64_t wholeNumber(double value) {
    // NaN and infinities become 0 instead of reaching the cast, because converting them to an
    // integer is undefined.
    if (!std::isfinite(value)) {
        return 0;
    }
    // 9.0e15 lies below 2^53, so every double in the range is an exact whole number that fits in
    // std::int64_t. For example, 1e20 becomes 9000000000000000. The cast truncates toward zero, so
    // callers round or truncate first.
    constexpr double limit = 9.0e15;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

} // namespace

AppLanguage AppLocalization::preferredLanguage(const std::vector<std::string>& identifiers) {
    // The choice is left entirely to preferredAppLanguage, which receives the identifiers
    // unchanged.
    return preferredAppLanguage(identifiers);
}

QString AppLocalization::fromUtf8(std::string_view text) {
    return qs(text);
}

QString AppLocalization::value(AppText key, AppLanguage language) {
    return qs(TextCatalog::text(key, language));
}

QString AppLocalization::processingStateTitle(ProcessingState state, AppLanguage language) {
    // idle breaks to the fallback after the switch, which also catches any value not listed, so
    // the lambda always yields a key.
    const AppText key = [state] {
        switch (state) {
        case ProcessingState::idle:
            break;
        case ProcessingState::recording:
            return AppText::recording;
        case ProcessingState::recorded:
            return AppText::recorded;
        case ProcessingState::transcribing:
            return AppText::transcribing;
        case ProcessingState::memoGenerating:
            return AppText::generatingMemo;
        case ProcessingState::complete:
            return AppText::complete;
        case ProcessingState::recordingFailed:
            return AppText::recordingFailed;
        case ProcessingState::transcriptionFailed:
            return AppText::transcriptionFailed;
        case ProcessingState::memoFailed:
            return AppText::memoFailed;
        }
        return AppText::idle;
    }();
    return value(key, language);
}

QString AppLocalization::harnessDisplayName(MemoHarness harness) {
    // The names are fixed and never translated. Any harness other than opencode is shown as Codex.
    return harness == MemoHarness::opencode ? QStringLiteral("OpenCode") : QStringLiteral("Codex");
}

std::string AppLocalization::harnessDisplayNameUtf8(MemoHarness harness) {
    return harness == MemoHarness::opencode ? "OpenCode" : "Codex";
}

QString AppLocalization::installMemoHarnessTitle(MemoHarness harness, AppLanguage language) {
    return harnessPhrase(AppPhrase::installMemoHarnessTitle, harness, language);
}

QString AppLocalization::memoHarnessInstallRunningMessage(MemoHarness harness, AppLanguage language) {
    return harnessPhrase(AppPhrase::memoHarnessInstallRunning, harness, language);
}

QString AppLocalization::memoHarnessInstallConfirmationTitle(MemoHarness harness, AppLanguage language) {
    return harnessPhrase(AppPhrase::memoHarnessInstallConfirmationTitle, harness, language);
}

QString AppLocalization::memoHarnessInstallConfirmationMessage(const QString& command, MemoHarness harness,
                                                               AppLanguage language) {
    const std::string commandText = command.toStdString();
    // The name is taken from the QString form and converted back. It is the same text that
    // harnessDisplayNameUtf8 returns.
    const std::string name = harnessDisplayName(harness).toStdString();
    return phrase(AppPhrase::memoHarnessInstallConfirmationMessage, language,
                  {{"command", commandText}, {"harness", name}});
}

QString AppLocalization::generatedByMemoHarness(MemoHarness harness, AppLanguage language) {
    return harnessPhrase(AppPhrase::generatedByMemoHarness, harness, language);
}

QString AppLocalization::codexModelsEmptyMessage(const QString& fallback, AppLanguage language) {
    return fallbackPhrase(AppPhrase::codexModelsEmpty, fallback, language);
}

QString AppLocalization::codexModelsErrorMessage(const QString& fallback, AppLanguage language) {
    return fallbackPhrase(AppPhrase::codexModelsError, fallback, language);
}

QString AppLocalization::openCodeModelsEmptyMessage(const QString& fallback, AppLanguage language) {
    return fallbackPhrase(AppPhrase::openCodeModelsEmpty, fallback, language);
}

QString AppLocalization::openCodeModelsErrorMessage(const QString& fallback, AppLanguage language) {
    return fallbackPhrase(AppPhrase::openCodeModelsError, fallback, language);
}

QString AppLocalization::deleteRecordingMessage(const std::optional<QString>& title, AppLanguage language) {
    // An absent title and an empty one both fall back to the catalog's "this recording" text. A
    // title made only of spaces is not empty, so it is used as it is.
    const std::string shown = title && !title->isEmpty()
                                  ? title->toStdString()
                                  : std::string(TextCatalog::text(AppText::thisRecording, language));
    return phrase(AppPhrase::deleteRecordingMessage, language, {{"title", shown}});
}

QString AppLocalization::noMemoMessage(MemoHarness harness, AppLanguage language) {
    return harnessPhrase(AppPhrase::noMemoMessage, harness, language);
}

QString AppLocalization::memoFailedMessage(MemoHarness harness, AppLanguage language) {
    return harnessPhrase(AppPhrase::memoFailedMessage, harness, language);
}

QStringList AppLocalization::memoDetails(const RecordingSession& session, AppLanguage language) {
    // The combined mode uses a short phrase instead of an AppText, and any unlisted mode gets the
    // same phrase.
    const QString mode = [&] {
        switch (session.sourceMode) {
        case SourceMode::microphone:
            return value(AppText::microphone, language);
        case SourceMode::systemAudio:
            return value(AppText::systemAudio, language);
        case SourceMode::microphoneAndSystem:
            break;
        }
        return phrase(AppPhrase::captureShortMicrophoneAndSystem, language);
    }();
    // The order is fixed as status, then duration, then capture mode. The duration is formatted
    // without the language.
    return {
        detailLine(AppText::status, processingStateTitle(session.state, language), language),
        detailLine(AppText::duration, formatLocalizedDuration(session.duration), language),
        detailLine(AppText::capture, mode, language),
    };
}

QStringList AppLocalization::fileDetails(const RecordingSession& session, AppLanguage language) {
    // Either audio path being set counts as saved audio. Only the presence of the optionals is
    // checked, and no file on disk is read.
    const bool hasAudio = session.normalizedAudioPath.has_value() || session.originalAudioPath.has_value();
    return {
        value(hasAudio ? AppText::audioSavedLocally : AppText::audioNotAvailable, language),
        value(session.transcriptPath ? AppText::transcriptSavedLocally : AppText::transcriptNotGenerated,
              language),
        value(session.memoPath ? AppText::memoSavedLocally : AppText::memoNotGenerated, language),
    };
}

QString AppLocalization::segmentCount(std::int64_t count, AppLanguage language) {
    return countPhrase(AppPhrase::segmentCountOne, AppPhrase::segmentCountOther, count, language);
}

QString AppLocalization::speakerCount(std::int64_t count, AppLanguage language) {
    return countPhrase(AppPhrase::speakerCountOne, AppPhrase::speakerCountOther, count, language);
}

QString AppLocalization::localizedCaptureModeOption(SourceMode mode, AppLanguage language) {
    // These are the longer choice phrases for a picker. They differ from the short capture texts
    // used in memoDetails.
    switch (mode) {
    case SourceMode::microphone:
        return phrase(AppPhrase::captureChoiceMicrophone, language);
    case SourceMode::systemAudio:
        return phrase(AppPhrase::captureChoiceSystemAudio, language);
    case SourceMode::microphoneAndSystem:
        break;
    }
    return phrase(AppPhrase::captureChoiceMicrophoneAndSystem, language);
}

QString AppLocalization::localizedError(const AppError& error, AppLanguage language) {
    // The lambda is instantiated once per alternative of the variant, and if constexpr keeps only
    // the branch that matches that alternative's type.
    return std::visit(
        [language](const auto& failure) -> QString {
            using Failure = std::decay_t<decltype(failure)>;
            if constexpr (std::is_same_v<Failure, CodexMemoError>) {
                return codexMemoSentence(failure, language);
            } else if constexpr (std::is_same_v<Failure, CodexInstallError> ||
                                 std::is_same_v<Failure, OpenCodeInstallError>) {
                // Both install error types share installSentence, because their cases map to the
                // same phrases.
                return installSentence(failure, language);
            } else if constexpr (std::is_same_v<Failure, OpenCodeMemoError>) {
                return openCodeMemoSentence(failure, language);
            } else if constexpr (std::is_same_v<Failure, FileStoreError>) {
                // The rejected file name is not shown.
                return phrase(failure.kind() == FileStoreError::Case::unsafeAudioFilename
                                  ? AppPhrase::unsafeAudioFilename
                                  : AppPhrase::audioFileOutsideSessionDirectory,
                              language);
            } else if constexpr (std::is_same_v<Failure, ProcessRunnerError>) {
                return processSentence(failure, language);
            } else if constexpr (std::is_same_v<Failure, AudioCaptureError>) {
                // Audio capture errors supply their own localized wording, so no catalog phrase is
                // used here.
                return qs(failure.localizedDescription(language));
            } else if constexpr (std::is_same_v<Failure, SpeechProcessingError>) {
                return qs(failure.description(language));
            } else if constexpr (std::is_same_v<Failure, AppError::Other>) {
                // An empty description yields the English text "Unknown error" whatever the
                // language.
                return failure.description.empty() ? QStringLiteral("Unknown error")
                                                   : qs(failure.description);
            } else {
                // Every alternative not matched above must offer description(); otherwise this
                // branch does not compile. An empty result gets the same English fallback as
                // Other.
                const std::string description = failure.description();
                return description.empty() ? QStringLiteral("Unknown error") : qs(description);
            }
        },
        error.failure());
}

QString AppLocalization::chunkFailure(std::int64_t index, const AppError& error, AppLanguage language) {
    // The index is printed exactly as given, with no shift. For example, index 2 appears as "2".
    const std::string number = std::to_string(index);
    // The nested error's full localized sentence becomes the "error" argument of the chunk phrase.
    const std::string sentence = localizedError(error, language).toStdString();
    return phrase(AppPhrase::chunkFailure, language, {{"index", number}, {"error", sentence}});
}

QString AppLocalization::localizedError(const ChunkedTranscriptionError& error, AppLanguage language) {
    switch (error.kind()) {
    case ChunkedTranscriptionError::Case::failedChunks: {
        QStringList lines;
        // The stored lines are UTF-8 std::strings. They are converted one by one, then joined by
        // chunksFailed.
        for (const auto& line : error.lines()) {
            lines.append(QString::fromStdString(line));
        }
        return chunksFailed(lines, language);
    }
    case ChunkedTranscriptionError::Case::missingFinalAudio:
        // This calls the catalog directly, which gives the same result as the phrase helper with
        // no arguments.
        return fromUtf8(TextCatalog::phrase(AppPhrase::chunkedMissingFinalAudio, language));
    case ChunkedTranscriptionError::Case::emptyTranscript:
        break;
    }
    // emptyTranscript, and any unlisted case, ends here.
    return fromUtf8(TextCatalog::phrase(AppPhrase::chunkedEmptyTranscript, language));
}

QString AppLocalization::storageFailed(const AppError& error, AppLanguage language) {
    const std::string sentence = localizedError(error, language).toStdString();
    return fromUtf8(TextCatalog::phrase(AppPhrase::storageFailed, language, {{"error", sentence}}));
}

QString AppLocalization::chunksFailed(const QStringList& lines, AppLanguage language) {
    // The lines are joined with "; ". For example, ["a", "b"] becomes "a; b", and an empty list
    // leaves the placeholder empty.
    const std::string joined = lines.join(QStringLiteral("; ")).toStdString();
    return phrase(AppPhrase::chunksFailed, language, {{"lines", joined}});
}

QString AppLocalization::formatLocalizedDuration(double seconds) {
    // The fraction is dropped before clamping, and negatives are raised to 0. For example, 125.9
    // becomes 125, which prints as "02:05"; -3 prints as "00:00"; and 6000 prints as "100:00".
    const std::int64_t whole =
        std::max<std::int64_t>(0, wholeNumber(std::trunc(std::isfinite(seconds) ? seconds : 0)));
    // Because of the clamp to 9.0e15, minutes have at most 15 digits, so 48 bytes holds the whole
    // text.
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    // The text is only digits and a colon, so Latin-1 decoding is exact.
    return QString::fromLatin1(text);
}

std::int64_t AppLocalization::roundedSeconds(double seconds) {
    // std::round rounds halves away from zero. Non-finite values and values beyond the range are
    // then handled by wholeNumber, so NaN becomes 0.
    return wholeNumber(std::round(seconds));
}

} // namespace vz
