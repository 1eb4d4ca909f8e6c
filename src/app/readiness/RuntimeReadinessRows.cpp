#include "app/readiness/RuntimeReadinessRows.h"

#include "app/model/AppLocalization.h"
#include "app/readiness/RuntimeReadinessTexts.h"
#include "core/text/TextCatalog.h"

#include <algorithm>

namespace vz {

namespace {

using Identifier = RuntimeReadinessItem::Identifier;

RuntimeReadinessItem item(Identifier id, std::string detail, RuntimeReadinessLevel level,
                          AppLanguage language, std::optional<std::string> actionTitle = std::nullopt,
                          std::optional<RuntimeReadinessAction> action = std::nullopt) {
    return RuntimeReadinessItem{
        .id = id,
        .title = RuntimeReadinessItem::titleFor(id, language),
        .detail = std::move(detail),
        .level = level,
        .actionTitle = std::move(actionTitle),
        .action = action,
    };
}

RuntimeReadinessItem checkingHarnessItem(Identifier id, AppLanguage language) {
    return item(id, RuntimeReadinessTexts::checkingDetail(language), RuntimeReadinessLevel::checking,
                language, RuntimeReadinessTexts::checkAgainTitle(language), RuntimeReadinessAction::refresh);
}

std::string pathOr(const std::optional<std::filesystem::path>& url, std::string_view fallback) {
    return url ? url->string() : std::string(fallback);
}

} // namespace

RuntimeReadinessItem RuntimeReadinessRows::codexItem(const std::optional<CodexReadiness>& readiness,
                                                     AppLanguage language) {
    if (!readiness) {
        return checkingHarnessItem(Identifier::codex, language);
    }
    switch (readiness->status) {
    case CodexReadiness::Status::ready:
        return item(Identifier::codex, codexReadyDetail(pathOr(readiness->executableURL, "codex"), language),
                    RuntimeReadinessLevel::ready, language, RuntimeReadinessTexts::checkAgainTitle(language),
                    RuntimeReadinessAction::refresh);
    case CodexReadiness::Status::cliMissing:
        return item(Identifier::codex,
                    RuntimeReadinessTexts::inLanguage(
                        language, "Codex CLI was not found. Install it, then check again.",
                        "Codex CLI não foi encontrado. Instale e verifique novamente.",
                        "No se encontró Codex CLI. Instálalo y comprueba de nuevo."),
                    RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::installTitle(language),
                    RuntimeReadinessAction::installCodexCLI);
    case CodexReadiness::Status::notLoggedIn:
        return item(Identifier::codex, codexLoginDetail(readiness->detail, language),
                    RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::setupTitle(language),
                    RuntimeReadinessAction::openCodexSetup);
    case CodexReadiness::Status::unavailable:
        break;
    }
    return item(Identifier::codex,
                AppLocalization::codexUnavailableDetail(QString::fromStdString(readiness->detail), language)
                    .toStdString(),
                RuntimeReadinessLevel::warning, language, RuntimeReadinessTexts::checkAgainTitle(language),
                RuntimeReadinessAction::refresh);
}

RuntimeReadinessItem RuntimeReadinessRows::openCodeItem(const std::optional<OpenCodeReadiness>& readiness,
                                                        AppLanguage language) {
    if (!readiness) {
        return checkingHarnessItem(Identifier::openCode, language);
    }
    switch (readiness->status) {
    case OpenCodeReadiness::Status::ready:
        return item(Identifier::openCode,
                    openCodeReadyDetail(pathOr(readiness->executableURL, "opencode"),
                                        readiness->credentialProviders, readiness->modelCount, language),
                    RuntimeReadinessLevel::ready, language, RuntimeReadinessTexts::checkAgainTitle(language),
                    RuntimeReadinessAction::refresh);
    case OpenCodeReadiness::Status::cliMissing:
        return item(Identifier::openCode,
                    RuntimeReadinessTexts::inLanguage(
                        language, "OpenCode CLI was not found. Install it, then check again.",
                        "OpenCode CLI não foi encontrado. Instale e verifique novamente.",
                        "No se encontró OpenCode CLI. Instálalo y comprueba de nuevo."),
                    RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::installTitle(language),
                    RuntimeReadinessAction::installOpenCodeCLI);
    case OpenCodeReadiness::Status::notAuthenticated:
        return item(Identifier::openCode, openCodeAuthDetail(readiness->detail, language),
                    RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::setupTitle(language),
                    RuntimeReadinessAction::openOpenCodeSetup);
    case OpenCodeReadiness::Status::unavailable:
        break;
    }
    return item(Identifier::openCode, openCodeUnavailableDetail(readiness->detail, language),
                RuntimeReadinessLevel::warning, language, RuntimeReadinessTexts::checkAgainTitle(language),
                RuntimeReadinessAction::refresh);
}

RuntimeReadinessItem RuntimeReadinessRows::permissionItem(Identifier identifier, CapturePermissionValue value,
                                                          AppLanguage language) {
    const RuntimeReadinessAction grant = identifier == Identifier::microphonePermission
                                             ? RuntimeReadinessAction::grantMicrophone
                                             : RuntimeReadinessAction::grantScreenRecording;
    const auto text = [language](AppText key) { return std::string(TextCatalog::text(key, language)); };
    switch (value) {
    case CapturePermissionValue::authorized:
        return item(identifier, text(AppText::allowed), RuntimeReadinessLevel::ready, language);
    case CapturePermissionValue::notDetermined:
        return item(identifier, text(AppText::notRequested), RuntimeReadinessLevel::warning, language,
                    RuntimeReadinessTexts::openTitle(language), grant);
    case CapturePermissionValue::restricted:
        return item(identifier, text(AppText::restricted), RuntimeReadinessLevel::blocked, language,
                    RuntimeReadinessTexts::openTitle(language), grant);
    case CapturePermissionValue::denied:
        break;
    }
    return item(identifier, text(AppText::needsAccess), RuntimeReadinessLevel::blocked, language,
                RuntimeReadinessTexts::openTitle(language), grant);
}

RuntimeReadinessItem
RuntimeReadinessRows::microphoneInputItem(const std::vector<AudioInputDevice>& audioInputs,
                                          const std::string& selectedMicrophoneName, AppLanguage language) {
    const bool hasMicrophone =
        std::any_of(audioInputs.begin(), audioInputs.end(),
                    [](const AudioInputDevice& input) { return !input.isSystemDefault; });
    if (!hasMicrophone) {
        return item(Identifier::microphoneInput,
                    RuntimeReadinessTexts::inLanguage(language, "No microphone input is available.",
                                                      "Nenhuma entrada de microfone está disponível.",
                                                      "No hay ninguna entrada de micrófono disponible."),
                    RuntimeReadinessLevel::blocked, language,
                    RuntimeReadinessTexts::checkAgainTitle(language), RuntimeReadinessAction::refresh);
    }
    return item(Identifier::microphoneInput, selectedMicrophoneDetail(selectedMicrophoneName, language),
                RuntimeReadinessLevel::ready, language);
}

RuntimeReadinessItem RuntimeReadinessRows::screenCaptureDisplayItem(CapturePermissionValue permission,
                                                                    std::optional<bool> available,
                                                                    AppLanguage language) {
    if (permission != CapturePermissionValue::authorized) {
        return item(Identifier::screenCaptureDisplay,
                    RuntimeReadinessTexts::inLanguage(
                        language, "Waiting for system audio access before checking sound outputs.",
                        "Aguardando acesso ao áudio do sistema antes de verificar as saídas de som.",
                        "Esperando acceso al audio del sistema antes de comprobar las salidas de sonido."),
                    RuntimeReadinessLevel::warning, language);
    }
    if (!available) {
        return item(Identifier::screenCaptureDisplay, RuntimeReadinessTexts::checkingDetail(language),
                    RuntimeReadinessLevel::checking, language);
    }
    if (*available) {
        return item(Identifier::screenCaptureDisplay,
                    RuntimeReadinessTexts::inLanguage(language, "A sound output is available for capture.",
                                                      "Há uma saída de som disponível para captura.",
                                                      "Hay una salida de sonido disponible para captura."),
                    RuntimeReadinessLevel::ready, language);
    }
    return item(Identifier::screenCaptureDisplay,
                TextCatalog::phrase(AppPhrase::audioMissingDisplay, language), RuntimeReadinessLevel::blocked,
                language, RuntimeReadinessTexts::checkAgainTitle(language), RuntimeReadinessAction::refresh);
}

RuntimeReadinessItem RuntimeReadinessRows::ffmpegItem(const std::optional<std::filesystem::path>& ffmpegURL,
                                                      AppLanguage language) {
    if (!ffmpegURL) {
        return item(
            Identifier::ffmpeg,
            RuntimeReadinessTexts::inLanguage(
                language, "ffmpeg was not found. It is needed to mix and normalize captured audio.",
                "ffmpeg não foi encontrado. Ele é necessário para mixar e normalizar o áudio capturado.",
                "No se encontró ffmpeg. Es necesario para mezclar y normalizar el audio capturado."),
            RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::setupTitle(language),
            RuntimeReadinessAction::openFFmpegSetup);
    }
    return item(Identifier::ffmpeg, ffmpegReadyDetail(ffmpegURL->string(), language),
                RuntimeReadinessLevel::ready, language);
}

RuntimeReadinessItem
RuntimeReadinessRows::speechModelsItem(const std::optional<SpeechModelReadiness>& speechModels,
                                       AppLanguage language) {
    if (!speechModels) {
        return item(Identifier::speechModels, RuntimeReadinessTexts::checkingDetail(language),
                    RuntimeReadinessLevel::checking, language);
    }
    const bool ready = speechModels->isWhisperModelCached && speechModels->isSpeakerModelCached;
    return item(Identifier::speechModels, speechModelsDetail(*speechModels, language),
                ready ? RuntimeReadinessLevel::ready : RuntimeReadinessLevel::warning, language);
}

std::string RuntimeReadinessRows::codexReadyDetail(const std::string& path, AppLanguage language) {
    return RuntimeReadinessTexts::inLanguage(language, "Available and logged in at ",
                                             "Disponível e com login em ",
                                             "Disponible y con sesión iniciada en ") +
           path + ".";
}

std::string RuntimeReadinessRows::codexLoginDetail(const std::string& detail, AppLanguage language) {
    return RuntimeReadinessTexts::inLanguage(language, "Codex is installed but not logged in. ",
                                             "Codex está instalado, mas sem login. ",
                                             "Codex está instalado, pero no tiene sesión iniciada. ") +
           detail;
}

std::string RuntimeReadinessRows::openCodeReadyDetail(const std::string& path,
                                                      const std::vector<std::string>& providers,
                                                      std::int64_t modelCount, AppLanguage language) {
    std::string providerText;
    for (const auto& provider : providers) {
        providerText += (providerText.empty() ? "" : ", ") + provider;
    }
    if (providers.empty()) {
        providerText = "OpenCode";
    }
    const std::string count = std::to_string(modelCount);
    return RuntimeReadinessTexts::inLanguage(language, "Available at ", "Disponível em ", "Disponible en ") +
           path + ". " + count +
           RuntimeReadinessTexts::inLanguage(language, " models from ", " modelos de ", " modelos de ") +
           providerText + ".";
}

std::string RuntimeReadinessRows::openCodeAuthDetail(const std::string& detail, AppLanguage language) {
    return RuntimeReadinessTexts::inLanguage(
               language, "OpenCode is installed, but no provider credentials were found. ",
               "OpenCode está instalado, mas nenhuma credencial de provider foi encontrada. ",
               "OpenCode está instalado, pero no se encontraron credenciales de proveedor. ") +
           detail;
}

std::string RuntimeReadinessRows::openCodeUnavailableDetail(const std::string& detail, AppLanguage language) {
    const std::string sentence = RuntimeReadinessTexts::inLanguage(
        language, "OpenCode status could not be checked.", "Não foi possível verificar o status do OpenCode.",
        "No se pudo comprobar el estado de OpenCode.");
    return detail.empty() ? sentence : sentence + " " + detail;
}

std::string RuntimeReadinessRows::selectedMicrophoneDetail(const std::string& name, AppLanguage language) {
    return RuntimeReadinessTexts::inLanguage(
               language, "Selected input: ", "Entrada selecionada: ", "Entrada seleccionada: ") +
           name;
}

std::string RuntimeReadinessRows::ffmpegReadyDetail(const std::string& path, AppLanguage language) {
    return RuntimeReadinessTexts::inLanguage(language, "Available at ", "Disponível em ", "Disponible en ") +
           path + ".";
}

std::string RuntimeReadinessRows::speechModelsDetail(const SpeechModelReadiness& speechModels,
                                                     AppLanguage language) {
    const std::string& model = speechModels.whisperModelName;
    if (speechModels.isWhisperModelCached && speechModels.isSpeakerModelCached) {
        return RuntimeReadinessTexts::inLanguage(
            language, "whisper.cpp " + model + " and the speaker diarizer are cached locally.",
            "whisper.cpp " + model + " e o diarizador de falantes estão em cache local.",
            "whisper.cpp " + model + " y el diarizador de hablantes están en caché local.");
    }
    if (speechModels.isWhisperModelCached) {
        return RuntimeReadinessTexts::inLanguage(
            language,
            "whisper.cpp " + model + " is cached; the speaker diarizer may prepare on the first diarization.",
            "whisper.cpp " + model +
                " está em cache; o diarizador de falantes pode ser preparado na primeira diarização.",
            "whisper.cpp " + model +
                " está en caché; el diarizador de hablantes puede prepararse en la primera diarización.");
    }
    if (speechModels.isSpeakerModelCached) {
        return RuntimeReadinessTexts::inLanguage(language,
                                                 "The speaker diarizer is cached; whisper.cpp " + model +
                                                     " may prepare on the first transcription.",
                                                 "O diarizador de falantes está em cache; whisper.cpp " +
                                                     model + " pode ser preparado na primeira transcrição.",
                                                 "El diarizador de hablantes está en caché; whisper.cpp " +
                                                     model +
                                                     " puede prepararse en la primera transcripción.");
    }
    return RuntimeReadinessTexts::inLanguage(
        language, "Speech models are not cached yet; first transcription may need local model preparation.",
        "Os modelos de fala ainda não estão em cache; a primeira transcrição pode precisar preparar "
        "modelos locais.",
        "Los modelos de voz aún no están en caché; la primera transcripción puede preparar modelos "
        "locales.");
}

} // namespace vz
