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

RuntimeReadinessSnapshot RuntimeReadinessSnapshot::make(const Params& params) {
    using Identifier = RuntimeReadinessItem::Identifier;
    const bool microphone = includesMicrophone(params.sourceMode);
    const bool systemAudio = includesSystemAudio(params.sourceMode);
    std::vector<RuntimeReadinessItem> recording;
    if (microphone) {
        recording.push_back(RuntimeReadinessRows::permissionItem(
            Identifier::microphonePermission, params.permissions.microphone, params.language));
    }
    if (systemAudio) {
        recording.push_back(RuntimeReadinessRows::permissionItem(
            Identifier::screenRecordingPermission, params.permissions.screenRecording, params.language));
    }
    if (microphone) {
        recording.push_back(RuntimeReadinessRows::microphoneInputItem(
            params.audioInputs, params.selectedMicrophoneName, params.language));
    }
    if (systemAudio) {
        recording.push_back(RuntimeReadinessRows::screenCaptureDisplayItem(
            params.permissions.screenRecording, params.screenCaptureDisplayAvailable, params.language));
        recording.push_back(RuntimeReadinessRows::ffmpegItem(params.ffmpegURL, params.language));
    }
    recording.push_back(RuntimeReadinessRows::speechModelsItem(params.speechModels, params.language));
    return RuntimeReadinessSnapshot{
        .codex = RuntimeReadinessRows::codexItem(params.codex, params.language),
        .openCode = RuntimeReadinessRows::openCodeItem(params.openCode, params.language),
        .recording = std::move(recording),
        .isRefreshing = params.isRefreshing,
        .lastUpdated = params.lastUpdated,
    };
}

} // namespace vz
