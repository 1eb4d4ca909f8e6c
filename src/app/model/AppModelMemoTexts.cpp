// The texts of the memo harnesses and of a session's road, each with its three wordings side by
// side. "Codex", "OpenCode" and "memo" stay as they are in every language.
#include "app/model/AppLocalization.h"
#include "app/model/AppModel.h"
#include "app/model/LanguageText.h"
#include "core/text/UserFacingDiagnostics.h"

namespace vz {

namespace {

// The tool's own words on why it is not ready; the fallback stays English, as the tool's do.
QString notReadyDetail(const std::string& detail, std::string_view fallback) {
    return QString::fromStdString(UserFacingDiagnostics::sanitizeExternalProcessOutput(
        detail, fallback, UserFacingDiagnostics::kDisplayLimit));
}

} // namespace

std::string AppModel::languageHintCode(AppLanguage language) {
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

QString AppModel::statusSpeechRunning(AppLanguage language) {
    return inLanguage(language, "Transcribing and identifying speakers on this device.",
                      "Transcrevendo e identificando as pessoas neste dispositivo.",
                      "Transcribiendo e identificando hablantes en este dispositivo.");
}

QString AppModel::statusNoTranscript(AppLanguage language) {
    return inLanguage(language, "Recording saved. Local transcription failed.",
                      "Gravação salva. Falha na transcrição local.",
                      "Grabación guardada. Falló la transcripción local.");
}

QString AppModel::statusGeneratingMemo(MemoHarness harness, AppLanguage language) {
    return inLanguage(language, "Generating structured memo with ", "Gerando memo estruturado com ",
                      "Generando memo estructurado con ") +
           AppLocalization::harnessDisplayName(harness) + QStringLiteral(" CLI");
}

QString AppModel::statusRetryingMemo(MemoHarness harness, AppLanguage language) {
    const QString name = AppLocalization::harnessDisplayName(harness);
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return QStringLiteral("Tentando memo do ") + name + QStringLiteral(" novamente");
    case AppLanguage::spanish:
        return QStringLiteral("Reintentando memo de ") + name;
    case AppLanguage::english:
        break;
    }
    return QStringLiteral("Retrying ") + name + QStringLiteral(" memo");
}

QString AppModel::statusMemoFinished(AppLanguage language) {
    return inLanguage(language, "Memo complete", "Memo concluído", "Memo completo");
}

QString AppModel::statusNoMemo(AppLanguage language) {
    return inLanguage(language, "Transcript saved. Memo generation failed.",
                      "Transcrição salva. Falha ao gerar o memo.",
                      "Transcripción guardada. Falló la generación del memo.");
}

QString AppModel::statusRetryFailed(AppLanguage language) {
    return inLanguage(language, "Memo generation failed.", "Falha ao gerar o memo.",
                      "Falló la generación del memo.");
}

QString AppModel::audioRenameFailedMessage(const AppError& error, AppLanguage language) {
    return inLanguage(language, "Memo was generated, but audio files could not be renamed: ",
                      "O memo foi gerado, mas os arquivos de áudio não puderam ser renomeados: ",
                      "El memo fue generado, pero no se pudieron renombrar los archivos de audio: ") +
           userFacingError(error, language);
}

QString AppModel::memoHarnessInstalledMessage(MemoHarness harness, AppLanguage language) {
    if (harness == MemoHarness::opencode) {
        return inLanguage(
            language,
            "OpenCode CLI was installed. Add or refresh provider credentials if OpenCode asks for "
            "authentication.",
            "OpenCode CLI foi instalado. Adicione ou atualize as credenciais de provider se o OpenCode pedir "
            "autenticação.",
            "OpenCode CLI se instaló. Agrega o actualiza credenciales de proveedor si OpenCode pide "
            "autenticación.");
    }
    return inLanguage(language, "Codex CLI was installed. Sign in if Codex asks for authentication.",
                      "Codex CLI foi instalado. Faça login se o Codex pedir autenticação.",
                      "Codex CLI se instaló. Inicia sesión si Codex pide autenticación.");
}

QString AppModel::codexInstallNotReadyMessage(const CodexReadiness& readiness, AppLanguage language) {
    return inLanguage(language, "Codex CLI was installed, but is not ready yet. ",
                      "Codex CLI foi instalado, mas ainda não está pronto. ",
                      "Codex CLI se instaló, pero aún no está listo. ") +
           notReadyDetail(readiness.detail, "Codex is still not ready.");
}

QString AppModel::openCodeInstallNotReadyMessage(const OpenCodeReadiness& readiness, AppLanguage language) {
    return inLanguage(language, "OpenCode CLI was installed, but is not ready yet. ",
                      "OpenCode CLI foi instalado, mas ainda não está pronto. ",
                      "OpenCode CLI se instaló, pero aún no está listo. ") +
           notReadyDetail(readiness.detail, "OpenCode is still not ready.");
}

QString AppModel::codexInstallFailedMessage(const AppError& error, AppLanguage language) {
    return inLanguage(language, "Could not install Codex CLI. ", "Não foi possível instalar o Codex CLI. ",
                      "No se pudo instalar Codex CLI. ") +
           userFacingError(error, language);
}

QString AppModel::openCodeInstallFailedMessage(const AppError& error, AppLanguage language) {
    return inLanguage(language, "Could not install OpenCode CLI. ",
                      "Não foi possível instalar o OpenCode CLI. ", "No se pudo instalar OpenCode CLI. ") +
           userFacingError(error, language);
}

QString AppModel::openCodeDefaultModelName(AppLanguage language) {
    return inLanguage(language, "OpenCode default", "Padrão do OpenCode", "Predeterminado de OpenCode");
}

} // namespace vz
