/*
 * Tests pin down AppLocalization's static text builders: picking a language from a preference
 * list, formatting durations, choosing singular or plural counts, building per-language messages
 * that embed harness names or caller text, turning errors into sentences, and listing a session's
 * details. Each test fills a table of cases and compares each result with an exact UTF-8 string.
 * SCOPED_TRACE marks which case failed. The expected strings are the contract, so a change in
 * wording or rounding in AppLocalization must be matched here.
 */
#include "app/model/AppLocalization.h"

#include "core/base/Uuid.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

// Short aliases keep the case tables on one line each.
constexpr auto en = AppLanguage::english;
constexpr auto pt = AppLanguage::portugueseBrazil;
constexpr auto es = AppLanguage::spanish;

// The cases require several rules. An empty list gives English. Matching ignores case and accepts
// "_" or "-" and trailing subtags ("pt-BR-x-extra"). Bare "pt" and "pt-PT" are not Brazilian
// Portuguese. The first entry that matches wins: "pt-PT","es-MX" gives Spanish because pt-PT is
// skipped, while "en-GB","pt-BR" gives English. Unknown languages and "es419", which has no
// separator, fall back to English.
TEST(AppLocalizationTest, PreferredLanguage) {
    struct Case {
        std::vector<std::string> list;
        AppLanguage expected;
    };
    const Case cases[] = {
        {{}, en},        {{"pt_BR"}, pt},          {{"PT-br"}, pt},       {{"pt-BR-x-extra"}, pt},
        {{"pt"}, en},    {{"pt-PT", "es-MX"}, es}, {{"de-DE", "fr"}, en}, {{"en-GB", "pt-BR"}, en},
        {{"es419"}, en},
    };
    for (const auto& c : cases) {
        // Prints the whole preference list, so a failing case shows which input it was.
        SCOPED_TRACE(testing::PrintToString(c.list));
        EXPECT_EQ(AppLocalization::preferredLanguage(c.list), c.expected);
    }
}

TEST(AppLocalizationTest, Durations) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00"},
        {-5, "00:00"},
        {59.99, "00:59"},
        {60, "01:00"},
        {3725.9, "62:05"},
        {std::nan(""), "00:00"},
        {std::numeric_limits<double>::infinity(), "00:00"},
        {-std::numeric_limits<double>::infinity(), "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // The expected text is ASCII, so fromLatin1 is enough here.
        EXPECT_EQ(AppLocalization::formatLocalizedDuration(c.seconds), QString::fromLatin1(c.text));
    }
    // Far beyond any recording, but still a duration and no overflow.
    EXPECT_TRUE(AppLocalization::formatLocalizedDuration(1e300).endsWith(QStringLiteral(":00")));
}

// Only exactly 1 takes the singular form. Both 0 and -1 take the plural, and the number is printed
// as given, sign included.
TEST(AppLocalizationTest, Counts) {
    struct Case {
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        {AppLocalization::segmentCount(1, es), "1 segmento"},
        {AppLocalization::segmentCount(0, en), "0 segments"},
        {AppLocalization::segmentCount(2, pt), "2 segmentos"},
        {AppLocalization::segmentCount(-1, en), "-1 segments"},
        {AppLocalization::speakerCount(1, pt), "1 pessoa"},
        {AppLocalization::speakerCount(1, en), "1 speaker"},
        {AppLocalization::speakerCount(3, es), "3 hablantes"},
    };
    for (const auto& c : cases) {
        // fromUtf8 because some expected words may carry non-ASCII letters in other languages.
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected));
    }
}

// Exact wording of the message builders. A missing title (nullopt) and an empty QString both give
// the generic delete sentence, but a blank " " is inserted as it stands, leaving runs of spaces.
// chunksFailed joins causes with "; ", and an empty list still ends in ": ". chunkFailure shows a
// 2.5 s timeout rounded up to 3 seconds.
TEST(AppLocalizationTest, Builders) {
    struct Case {
        QString text;
        const char* expected;
    };
    const Case cases[] = {
        {AppLocalization::installMemoHarnessTitle(MemoHarness::opencode, pt), "Instalar OpenCode"},
        {AppLocalization::memoHarnessInstallRunningMessage(MemoHarness::codex, en),
         "Installing Codex CLI with npm..."},
        {AppLocalization::memoHarnessInstallConfirmationTitle(MemoHarness::codex, es),
         "¿Instalar Codex CLI?"},
        {AppLocalization::memoHarnessInstallConfirmationMessage(QStringLiteral("npm i -g opencode-ai"),
                                                                MemoHarness::opencode, en),
         "Parlo Radoz will run npm i -g opencode-ai to install OpenCode. This globally changes your npm "
         "developer "
         "environment and executes package install scripts from npm."},
        {AppLocalization::generatedByMemoHarness(MemoHarness::opencode, pt), "Gerado pelo OpenCode"},
        {AppLocalization::codexModelsEmptyMessage(QStringLiteral("GPT-5.4 Mini"), en),
         "No selectable Codex models were found. Using GPT-5.4 Mini."},
        {AppLocalization::openCodeModelsErrorMessage(QStringLiteral("x/y"), es),
         "No se pudo cargar la lista de modelos de OpenCode. Usando x/y."},
        {AppLocalization::noMemoMessage(MemoHarness::codex, pt),
         "O Codex escreverá o resumo, as decisões e as ações depois da transcrição."},
        {AppLocalization::memoFailedMessage(MemoHarness::opencode, en),
         "The transcript is saved. Fix OpenCode login, limits, or output, then retry."},
        {AppLocalization::deleteRecordingMessage(std::nullopt, pt),
         "Isso remove esta gravação e seus arquivos locais de áudio, transcrição e memo."},
        {AppLocalization::deleteRecordingMessage(QString(), pt),
         "Isso remove esta gravação e seus arquivos locais de áudio, transcrição e memo."},
        {AppLocalization::deleteRecordingMessage(QStringLiteral(" "), en),
         "This removes   and its local audio, transcript, and memo files."},
        {AppLocalization::localizedCaptureModeOption(SourceMode::systemAudio, pt), "Só Áudio do Sistema"},
        {AppLocalization::chunksFailed({QStringLiteral("A"), QStringLiteral("B")}, en),
         "One or more recording chunks could not be transcribed: A; B"},
        {AppLocalization::chunksFailed({}, en), "One or more recording chunks could not be transcribed: "},
        {AppLocalization::chunkFailure(7, ProcessRunnerError::timedOut(2.5), pt),
         "trecho 7: O processo excedeu o tempo limite após 3 segundos."},
        {AppLocalization::processingStateTitle(ProcessingState::memoGenerating, es), "Generando memo"},
        {AppLocalization::processingStateTitle(ProcessingState::idle, pt), "Ocioso"},
    };
    // The index is the trace because the cases carry no printable key of their own.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].text, QString::fromUtf8(cases[i].expected));
    }
}

// Error sentences per language. A timeout rounds 2.5 to 3 and -2.5 to -3, and prints 0 for NaN.
// launchFailed gives only its detail in English but adds a prefix in Portuguese. Wrapper types
// yield the sentence of the error they carry. other() text passes through untranslated.
TEST(AppLocalizationTest, ErrorSentences) {
    struct Case {
        // Built from each specific error type, so each of those must convert implicitly to
        // AppError.
        AppError error;
        AppLanguage language;
        const char* expected;
    };
    const Case cases[] = {
        {ProcessRunnerError::timedOut(2.5), en, "Process timed out after 3 seconds."},
        {ProcessRunnerError::timedOut(600), es, "El proceso agotó el tiempo límite después de 600 segundos."},
        {ProcessRunnerError::timedOut(-2.5), en, "Process timed out after -3 seconds."},
        {ProcessRunnerError::timedOut(std::nan("")), en, "Process timed out after 0 seconds."},
        {ProcessRunnerError::launchFailed("No such file or directory"), en, "No such file or directory"},
        {ProcessRunnerError::launchFailed("No such file or directory"), pt,
         "Não foi possível iniciar o processo. No such file or directory"},
        {ProcessRunnerError::cancelled(), es, "La operación fue cancelada."},
        {CodexMemoError::notLoggedIn("Run codex login."), en, "Codex is not logged in. Run codex login."},
        {CodexMemoError::codexNotFound(), pt, "Codex CLI não foi encontrado."},
        {OpenCodeMemoError::invalidJSON("{oops}"), es, "OpenCode devolvió JSON de memo inválido. {oops}"},
        {CodexInstallError::npmNotFound(), en, "npm was not found. Install Node.js/npm, then try again."},
        {OpenCodeInstallError::npmNotFound(), en, "npm was not found. Install Node.js/npm, then try again."},
        {OpenCodeInstallError::installationFailed("EACCES"), pt,
         "O comando de instalação do npm falhou. EACCES"},
        {FileStoreError::unsafeAudioFilename("../x.m4a"), en,
         "Audio filename must be a single safe file name."},
        {AudioCaptureError::alreadyRecording(), es, "Ya hay una grabación activa."},
        {SpeechProcessingError::emptyTranscript(), pt,
         "O reconhecedor de fala produziu uma transcrição vazia."},
        // Wrappers give the sentence of the error they carry.
        {MemoGenerationError(CodexMemoError::executionFailed("exit 1")), pt,
         "Falha ao gerar o memo com Codex. exit 1"},
        {MemoGenerationError(ProcessRunnerError::cancelled()), en, "The operation was cancelled."},
        {MemoHarnessInstallError(CodexInstallError::npmNotFound()), es,
         "No se encontró npm. Instala Node.js/npm e inténtalo de nuevo."},
        {FileStoreFailure(FileStoreError::audioFileOutsideSessionDirectory()), en,
         "Audio file is outside this recording's storage directory."},
        {SpeechProcessingFailure(SpeechProcessingError::emptyTranscript()), en,
         "The speech recognizer produced an empty transcript."},
        {MemoGenerationError::other("Something odd."), es, "Something odd."},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // localizedError takes the language per call, so the same error can be checked in several
        // languages.
        EXPECT_EQ(AppLocalization::localizedError(cases[i].error, cases[i].language),
                  QString::fromUtf8(cases[i].expected));
    }
}

// Errors with no translated sentence fall back to their own description(). Even an other("") with
// empty text must not yield an empty sentence.
TEST(AppLocalizationTest, OtherErrorsUseTheirOwnDescriptionAndNeverAnEmptySentence) {
    // A read failure with a path and a permission error gives a non-trivial description() to
    // compare against.
    const FileSystemError failure(FileSystemError::Operation::read, "/x/sessions-v1.json",
                                  std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(AppLocalization::localizedError(failure, es), QString::fromStdString(failure.description()));
    EXPECT_FALSE(AppLocalization::localizedError(AppError::other(""), en).isEmpty());
}

TEST(AppLocalizationTest, SessionDetailLines) {
    // A default session has no audio, transcript or memo paths, which the first fileDetails check
    // relies on.
    RecordingSession session;
    session.id = Uuid::generate();
    session.sourceMode = SourceMode::microphoneAndSystem;
    session.state = ProcessingState::complete;
    // 3725 seconds goes through the same duration formatting as above and so must read 62:05.
    session.duration = 3725;
    // memoDetails returns three lines in a fixed order: status, duration, capture mode.
    EXPECT_EQ(AppLocalization::memoDetails(session, en),
              (QStringList{QStringLiteral("Status: Complete"), QStringLiteral("Duration: 62:05"),
                           QStringLiteral("Capture: Mic + System")}));
    session.sourceMode = SourceMode::microphone;
    // Only the capture line is checked after switching both mode and language.
    EXPECT_EQ(AppLocalization::memoDetails(session, es).last(), QString::fromUtf8("Captura: Micrófono"));

    // With no paths set, audio reads "not available" and the transcript and memo read "not
    // generated".
    EXPECT_EQ(
        AppLocalization::fileDetails(session, en),
        (QStringList{QStringLiteral("Audio: not available"), QStringLiteral("Transcript: not generated"),
                     QStringLiteral("Memo: not generated")}));
    // The paths point at files that do not exist, so the lines depend only on a path being set.
    // The transcript path stays unset and keeps reading "not generated".
    session.normalizedAudioPath = "/gone/audio-16khz-mono.wav"; // presence alone counts
    session.memoPath = "/gone/memo-v1.json";
    EXPECT_EQ(
        AppLocalization::fileDetails(session, en),
        (QStringList{QStringLiteral("Audio: saved locally"), QStringLiteral("Transcript: not generated"),
                     QStringLiteral("Memo: saved locally")}));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
