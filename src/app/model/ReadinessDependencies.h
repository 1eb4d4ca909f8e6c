#pragma once

#include "app/model/PermissionAssisting.h"
#include "app/model/SoundServerMonitoring.h"
#include "app/readiness/AudioInputDevice.h"
#include "app/readiness/CapturePermissionState.h"
#include "app/readiness/SpeechModelReadiness.h"
#include "core/memo/codex/CodexMemoService.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/memo/opencode/OpenCodeMemoService.h"
#include "core/memo/opencode/OpenCodeReadiness.h"
#include "core/text/AppLanguage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vz {

// What the readiness area looks at: the sound server, the permissions, the agent tools, the
// speech model and ffmpeg, and the assistant it asks for a permission. Every field may stay
// empty: the area then looks for itself. The providers may be called from any thread (the audio
// inputs' on the main thread only); the slow ones are run away from the main thread and may block.
struct ReadinessDependencies {
    using CapturePermissionProvider = std::function<CapturePermissionState()>;
    // A stop request ends the check (and the tool's processes) early.
    using CodexReadinessProvider =
        std::function<CodexReadiness(CodexMemoService&, AppLanguage, std::stop_token)>;
    using OpenCodeReadinessProvider =
        std::function<OpenCodeReadiness(OpenCodeMemoService&, AppLanguage, std::stop_token)>;
    using SpeechModelReadinessProvider = std::function<SpeechModelReadiness()>;
    using ScreenCaptureDisplayAvailability =
        std::function<std::optional<bool>(const CapturePermissionState&)>;
    using FFmpegExecutableProvider = std::function<std::optional<std::filesystem::path>()>;
    // Main thread only.
    using AudioInputProvider = std::function<std::vector<AudioInputDevice>(AppLanguage)>;

    CapturePermissionProvider capturePermissionProvider;
    CodexReadinessProvider codexReadinessProvider;
    OpenCodeReadinessProvider openCodeReadinessProvider;
    SpeechModelReadinessProvider speechModelReadinessProvider;
    ScreenCaptureDisplayAvailability screenCaptureDisplayAvailability;
    FFmpegExecutableProvider ffmpegExecutableProvider;
    AudioInputProvider audioInputProvider;
    std::shared_ptr<SoundServerMonitoring> soundServerMonitor;
    std::shared_ptr<PermissionAssisting> permissionAssistant;
};

} // namespace vz
