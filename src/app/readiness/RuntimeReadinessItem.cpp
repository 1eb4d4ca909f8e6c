#include "app/readiness/RuntimeReadinessItem.h"

#include "core/text/TextCatalog.h"

namespace vz {

std::string_view RuntimeReadinessItem::rawValue(Identifier identifier) {
    switch (identifier) {
    case Identifier::codex:
        return "codex";
    case Identifier::openCode:
        return "openCode";
    case Identifier::microphonePermission:
        return "microphonePermission";
    case Identifier::screenRecordingPermission:
        return "screenRecordingPermission";
    case Identifier::microphoneInput:
        return "microphoneInput";
    case Identifier::screenCaptureDisplay:
        return "screenCaptureDisplay";
    case Identifier::ffmpeg:
        return "ffmpeg";
    case Identifier::speechModels:
        return "speechModels";
    }
    return {};
}

std::optional<RuntimeReadinessItem::Identifier>
RuntimeReadinessItem::identifierFromRawValue(std::string_view raw) {
    for (const Identifier identifier : kAllRuntimeReadinessIdentifiers) {
        if (rawValue(identifier) == raw) {
            return identifier;
        }
    }
    return std::nullopt;
}

std::string RuntimeReadinessItem::titleFor(Identifier identifier, AppLanguage language) {
    const AppPhrase phrase = [identifier] {
        switch (identifier) {
        case Identifier::codex:
            break;
        case Identifier::openCode:
            return AppPhrase::readinessOpenCodeTitle;
        case Identifier::microphonePermission:
            return AppPhrase::readinessMicrophonePermissionTitle;
        case Identifier::screenRecordingPermission:
            return AppPhrase::readinessScreenRecordingPermissionTitle;
        case Identifier::microphoneInput:
            return AppPhrase::readinessMicrophoneInputTitle;
        case Identifier::screenCaptureDisplay:
            return AppPhrase::readinessScreenCaptureDisplayTitle;
        case Identifier::ffmpeg:
            return AppPhrase::readinessFFmpegTitle;
        case Identifier::speechModels:
            return AppPhrase::readinessSpeechModelsTitle;
        }
        return AppPhrase::readinessCodexTitle;
    }();
    return TextCatalog::phrase(phrase, language);
}

} // namespace vz
