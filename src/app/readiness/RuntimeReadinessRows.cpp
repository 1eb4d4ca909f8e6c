#include "app/readiness/RuntimeReadinessRows.h"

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

std::string text(AppText key, AppLanguage language) {
    return std::string(TextCatalog::text(key, language));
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
        return item(Identifier::codex, text(AppText::codexCLIMissing, language),
                    RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::installTitle(language),
                    RuntimeReadinessAction::installCodexCLI);
    case CodexReadiness::Status::notLoggedIn:
        return item(Identifier::codex, codexLoginDetail(readiness->detail, language),
                    RuntimeReadinessLevel::blocked, language, RuntimeReadinessTexts::setupTitle(language),
                    RuntimeReadinessAction::openCodexSetup);
    case CodexReadiness::Status::unavailable:
        break;
    }
    return item(Identifier::codex, codexUnavailableDetail(readiness->detail, language),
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
        return item(Identifier::openCode, text(AppText::openCodeCLIMissing, language),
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
    switch (value) {
    case CapturePermissionValue::authorized:
        return item(identifier, text(AppText::allowed, language), RuntimeReadinessLevel::ready, language);
    case CapturePermissionValue::notDetermined:
        return item(identifier, text(AppText::notRequested, language), RuntimeReadinessLevel::warning,
                    language, RuntimeReadinessTexts::openTitle(language), grant);
    case CapturePermissionValue::restricted:
        // Nothing to grant and no settings to open without a sound server: only a new check helps.
        return item(identifier, text(AppText::restricted, language), RuntimeReadinessLevel::blocked, language,
                    RuntimeReadinessTexts::checkAgainTitle(language), RuntimeReadinessAction::refresh);
    case CapturePermissionValue::denied:
        break;
    }
    return item(identifier, text(AppText::needsAccess, language), RuntimeReadinessLevel::blocked, language,
                RuntimeReadinessTexts::openTitle(language), grant);
}

RuntimeReadinessItem
RuntimeReadinessRows::microphoneInputItem(const std::vector<AudioInputDevice>& audioInputs,
                                          const std::string& selectedMicrophoneName, AppLanguage language) {
    const bool hasMicrophone =
        std::any_of(audioInputs.begin(), audioInputs.end(),
                    [](const AudioInputDevice& input) { return !input.isSystemDefault; });
    if (!hasMicrophone) {
        return item(Identifier::microphoneInput, text(AppText::noMicrophoneInput, language),
                    RuntimeReadinessLevel::blocked, language,
                    RuntimeReadinessTexts::checkAgainTitle(language), RuntimeReadinessAction::refresh);
    }
    return item(Identifier::microphoneInput, selectedMicrophoneDetail(selectedMicrophoneName, language),
                RuntimeReadinessLevel::ready, language);
}

RuntimeReadinessItem RuntimeReadinessRows::screenCaptureDisplayItem(CapturePermissionValue permission,
                                                                    std::optional<bool> available,
                                                                    AppLanguage language) {
    if (permission == CapturePermissionValue::restricted) {
        return item(Identifier::screenCaptureDisplay, text(AppText::restricted, language),
                    RuntimeReadinessLevel::blocked, language);
    }
    if (permission != CapturePermissionValue::authorized) {
        return item(Identifier::screenCaptureDisplay, text(AppText::waitingForSystemAudioAccess, language),
                    RuntimeReadinessLevel::warning, language);
    }
    if (!available) {
        return item(Identifier::screenCaptureDisplay, RuntimeReadinessTexts::checkingDetail(language),
                    RuntimeReadinessLevel::checking, language);
    }
    if (*available) {
        return item(Identifier::screenCaptureDisplay, text(AppText::soundOutputAvailable, language),
                    RuntimeReadinessLevel::ready, language);
    }
    return item(Identifier::screenCaptureDisplay,
                TextCatalog::phrase(AppPhrase::audioMissingDisplay, language), RuntimeReadinessLevel::blocked,
                language, RuntimeReadinessTexts::checkAgainTitle(language), RuntimeReadinessAction::refresh);
}

RuntimeReadinessItem RuntimeReadinessRows::ffmpegItem(const std::optional<std::filesystem::path>& ffmpegURL,
                                                      AppLanguage language) {
    if (!ffmpegURL) {
        return item(Identifier::ffmpeg, text(AppText::ffmpegMissingDetail, language),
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
    return TextCatalog::phrase(AppPhrase::codexReadyDetail, language, {{"path", path}});
}

std::string RuntimeReadinessRows::codexLoginDetail(const std::string& detail, AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::codexNotLoggedInDetail, language, {{"detail", detail}});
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
    return TextCatalog::phrase(AppPhrase::openCodeReadyDetail, language,
                               {{"path", path}, {"count", count}, {"providers", providerText}});
}

std::string RuntimeReadinessRows::openCodeAuthDetail(const std::string& detail, AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::openCodeNoCredentials, language, {{"detail", detail}});
}

std::string RuntimeReadinessRows::codexUnavailableDetail(const std::string& detail, AppLanguage language) {
    if (detail.empty()) {
        return TextCatalog::phrase(AppPhrase::codexUnavailable, language);
    }
    return TextCatalog::phrase(AppPhrase::codexUnavailableWithDetail, language, {{"detail", detail}});
}

std::string RuntimeReadinessRows::openCodeUnavailableDetail(const std::string& detail, AppLanguage language) {
    const std::string sentence = text(AppText::openCodeStatusUnchecked, language);
    return detail.empty() ? sentence : sentence + " " + detail;
}

std::string RuntimeReadinessRows::selectedMicrophoneDetail(const std::string& name, AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::selectedInputDetail, language, {{"name", name}});
}

std::string RuntimeReadinessRows::ffmpegReadyDetail(const std::string& path, AppLanguage language) {
    return TextCatalog::phrase(AppPhrase::ffmpegReadyDetail, language, {{"path", path}});
}

std::string RuntimeReadinessRows::speechModelsDetail(const SpeechModelReadiness& speechModels,
                                                     AppLanguage language) {
    const std::string& model = speechModels.whisperModelName;
    if (speechModels.isWhisperModelCached && speechModels.isSpeakerModelCached) {
        return TextCatalog::phrase(AppPhrase::speechModelsCached, language, {{"model", model}});
    }
    if (speechModels.isWhisperModelCached) {
        return TextCatalog::phrase(AppPhrase::speechModelsWhisperCached, language, {{"model", model}});
    }
    if (speechModels.isSpeakerModelCached) {
        return TextCatalog::phrase(AppPhrase::speechModelsSpeakerCached, language, {{"model", model}});
    }
    return text(AppText::speechModelsNotCached, language);
}

} // namespace vz
