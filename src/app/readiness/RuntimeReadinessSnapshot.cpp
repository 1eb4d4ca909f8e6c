#include "app/readiness/RuntimeReadinessSnapshot.h"

#include "app/readiness/RuntimeReadinessRows.h"
#include "app/readiness/RuntimeReadinessTexts.h"

namespace vz {

namespace {

RuntimeReadinessItem checkingItem(RuntimeReadinessItem::Identifier identifier, AppLanguage language) {
    return RuntimeReadinessItem{
        .id = identifier,
        .title = RuntimeReadinessItem::titleFor(identifier, language),
        .detail = RuntimeReadinessTexts::checkingDetail(language),
        .level = RuntimeReadinessLevel::checking,
        .actionTitle = RuntimeReadinessTexts::checkAgainTitle(language),
        .action = RuntimeReadinessAction::refresh,
    };
}

} // namespace

RuntimeReadinessSnapshot RuntimeReadinessSnapshot::initial(AppLanguage language) {
    return RuntimeReadinessSnapshot{
        .codex = checkingItem(RuntimeReadinessItem::Identifier::codex, language),
        .openCode = checkingItem(RuntimeReadinessItem::Identifier::openCode, language),
        .recording = {},
        .isRefreshing = false,
        .lastUpdated = std::nullopt,
    };
}

RuntimeReadinessSnapshot RuntimeReadinessSnapshot::make(
    const std::optional<CodexReadiness>& codex, const std::optional<OpenCodeReadiness>& openCode,
    SourceMode sourceMode, const CapturePermissionState& permissions,
    const std::vector<AudioInputDevice>& audioInputs, const std::string& selectedMicrophoneName,
    std::optional<bool> screenCaptureDisplayAvailable, const std::optional<std::filesystem::path>& ffmpegURL,
    const std::optional<SpeechModelReadiness>& speechModels, bool isRefreshing,
    std::optional<DateTime> lastUpdated, AppLanguage language) {
    using Identifier = RuntimeReadinessItem::Identifier;
    const bool microphone = includesMicrophone(sourceMode);
    const bool systemAudio = includesSystemAudio(sourceMode);
    std::vector<RuntimeReadinessItem> recording;
    if (microphone) {
        recording.push_back(RuntimeReadinessRows::permissionItem(Identifier::microphonePermission,
                                                                 permissions.microphone, language));
    }
    if (systemAudio) {
        recording.push_back(RuntimeReadinessRows::permissionItem(Identifier::screenRecordingPermission,
                                                                 permissions.screenRecording, language));
    }
    if (microphone) {
        recording.push_back(
            RuntimeReadinessRows::microphoneInputItem(audioInputs, selectedMicrophoneName, language));
    }
    if (systemAudio) {
        recording.push_back(RuntimeReadinessRows::screenCaptureDisplayItem(
            permissions.screenRecording, screenCaptureDisplayAvailable, language));
        recording.push_back(RuntimeReadinessRows::ffmpegItem(ffmpegURL, language));
    }
    recording.push_back(RuntimeReadinessRows::speechModelsItem(speechModels, language));
    return RuntimeReadinessSnapshot{
        .codex = RuntimeReadinessRows::codexItem(codex, language),
        .openCode = RuntimeReadinessRows::openCodeItem(openCode, language),
        .recording = std::move(recording),
        .isRefreshing = isRefreshing,
        .lastUpdated = lastUpdated,
    };
}

} // namespace vz
