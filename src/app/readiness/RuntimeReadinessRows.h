#pragma once

#include "app/readiness/AudioInputDevice.h"
#include "app/readiness/CapturePermissionState.h"
#include "app/readiness/RuntimeReadinessItem.h"
#include "app/readiness/SpeechModelReadiness.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/memo/opencode/OpenCodeReadiness.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// Turns the results of the readiness checks into rows. A missing result means its check has not
// finished and gives a row that is still checking.
struct RuntimeReadinessRows {
    static RuntimeReadinessItem codexItem(const std::optional<CodexReadiness>& readiness,
                                          AppLanguage language);
    static RuntimeReadinessItem openCodeItem(const std::optional<OpenCodeReadiness>& readiness,
                                             AppLanguage language);
    static RuntimeReadinessItem permissionItem(RuntimeReadinessItem::Identifier identifier,
                                               CapturePermissionValue value, AppLanguage language);
    static RuntimeReadinessItem microphoneInputItem(const std::vector<AudioInputDevice>& audioInputs,
                                                    const std::string& selectedMicrophoneName,
                                                    AppLanguage language);
    static RuntimeReadinessItem screenCaptureDisplayItem(CapturePermissionValue permission,
                                                         std::optional<bool> available, AppLanguage language);
    static RuntimeReadinessItem ffmpegItem(const std::optional<std::filesystem::path>& ffmpegURL,
                                           AppLanguage language);
    static RuntimeReadinessItem speechModelsItem(const std::optional<SpeechModelReadiness>& speechModels,
                                                 AppLanguage language);

    static std::string codexReadyDetail(const std::string& path, AppLanguage language);
    static std::string codexLoginDetail(const std::string& detail, AppLanguage language);
    static std::string openCodeReadyDetail(const std::string& path, const std::vector<std::string>& providers,
                                           std::int64_t modelCount, AppLanguage language);
    static std::string openCodeAuthDetail(const std::string& detail, AppLanguage language);
    static std::string openCodeUnavailableDetail(const std::string& detail, AppLanguage language);
    // An empty detail (no characters at all) gives the sentence alone, without a trailing space.
    static std::string codexUnavailableDetail(const std::string& detail, AppLanguage language);
    static std::string selectedMicrophoneDetail(const std::string& name, AppLanguage language);
    static std::string ffmpegReadyDetail(const std::string& path, AppLanguage language);
    static std::string speechModelsDetail(const SpeechModelReadiness& speechModels, AppLanguage language);
};

} // namespace vz
