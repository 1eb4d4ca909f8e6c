#pragma once

#include "app/model/AudioInputDevice.h"
#include "app/model/CapturePermissionState.h"
#include "app/model/PermissionAssisting.h"
#include "app/model/RepeatingTimer.h"
#include "app/model/SoundServerMonitoring.h"
#include "app/model/SpeechModelReadiness.h"
#include "core/base/IsoDateTime.h"
#include "core/library/FileStore.h"
#include "core/memo/MemoGenerating.h"
#include "core/memo/MemoHarness.h"
#include "core/memo/MemoHarnessInstallError.h"
#include "core/memo/NpmInstallPlan.h"
#include "core/memo/codex/CodexMemoService.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/memo/codex/CodexReadiness.h"
#include "core/memo/opencode/OpenCodeMemoService.h"
#include "core/memo/opencode/OpenCodeReadiness.h"
#include "core/text/AppLanguage.h"
#include "media/capture/AudioCaptureService.h"
#include "media/speech/SpeechProcessing.h"

#include <QSettings>
#include <QUrl>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace vz {

// Everything the application model works with. Every field may stay empty: the model then makes
// the standard one (see AppModel::create). A service passed in is used unchanged.
struct AppModelDependencies {
    using FileStoreFactory = std::function<FileStore::Result<std::shared_ptr<FileStore>>(
        const std::optional<std::filesystem::path>& rootDirectory)>;

    // The providers below may be called from any thread; the slow ones are run away from the
    // main thread by the model and may block.
    using CapturePermissionProvider = std::function<CapturePermissionState()>;
    // A stop request ends the check (and the tool's processes) early.
    using CodexReadinessProvider =
        std::function<CodexReadiness(CodexMemoService&, AppLanguage, std::stop_token)>;
    using OpenCodeReadinessProvider =
        std::function<OpenCodeReadiness(OpenCodeMemoService&, AppLanguage, std::stop_token)>;
    // An install gets npm's extra arguments (see NpmInstallPlan); a stop request ends it.
    using CodexInstallProvider = std::function<std::expected<CodexReadiness, MemoHarnessInstallError>(
        CodexMemoService&, const std::vector<std::string>& extraArguments, std::stop_token)>;
    using OpenCodeInstallProvider = std::function<std::expected<OpenCodeReadiness, MemoHarnessInstallError>(
        OpenCodeMemoService&, const std::vector<std::string>& extraArguments, std::stop_token)>;
    using CodexModelCatalogProvider =
        std::function<std::expected<std::vector<CodexModelOption>, MemoGenerationError>(CodexMemoService&,
                                                                                        std::stop_token)>;
    using OpenCodeModelCatalogProvider =
        std::function<std::expected<std::vector<CodexModelOption>, MemoGenerationError>(OpenCodeMemoService&,
                                                                                        std::stop_token)>;
    // Where npm would install the harness's tool for this user.
    using NpmInstallPlanProvider = std::function<NpmInstallPlan(MemoHarness, std::stop_token)>;
    using SpeechModelReadinessProvider = std::function<SpeechModelReadiness()>;
    using ScreenCaptureDisplayAvailability =
        std::function<std::optional<bool>(const CapturePermissionState&)>;
    using FFmpegExecutableProvider = std::function<std::optional<std::filesystem::path>()>;
    // Main thread only.
    using AudioInputProvider = std::function<std::vector<AudioInputDevice>(AppLanguage)>;
    using Clock = std::function<DateTime()>;
    // Opens a folder in the desktop's file manager; used when no file manager answers on the
    // session bus.
    using FolderOpener = std::function<void(const QUrl&)>;
    // Reads one session's memo from the store; the library's memo warm-up calls it off the main
    // thread.
    using MemoLoader = std::function<FileStore::Result<std::optional<MemoArtifact>>(FileStore&, const Uuid&)>;

    std::shared_ptr<FileStore> fileStore;
    FileStoreFactory fileStoreFactory;
    std::shared_ptr<AudioCaptureService> recorder;
    std::shared_ptr<SpeechProcessing> speechProcessor;
    std::shared_ptr<CodexMemoService> codexMemoService;
    std::shared_ptr<OpenCodeMemoService> openCodeMemoService;
    std::shared_ptr<MemoGenerating> memoGenerator;
    std::shared_ptr<MemoGenerating> openCodeMemoGenerator;
    // The stored choices; the application's standard settings when empty.
    std::shared_ptr<QSettings> userDefaults;
    CapturePermissionProvider capturePermissionProvider;
    CodexReadinessProvider codexReadinessProvider;
    OpenCodeReadinessProvider openCodeReadinessProvider;
    CodexInstallProvider codexInstallProvider;
    OpenCodeInstallProvider openCodeInstallProvider;
    CodexModelCatalogProvider codexModelCatalogProvider;
    OpenCodeModelCatalogProvider openCodeModelCatalogProvider;
    NpmInstallPlanProvider npmInstallPlanProvider;
    SpeechModelReadinessProvider speechModelReadinessProvider;
    ScreenCaptureDisplayAvailability screenCaptureDisplayAvailability;
    FFmpegExecutableProvider ffmpegExecutableProvider;
    AudioInputProvider audioInputProvider;

    // The user's preferred languages, most preferred first; the session's when empty.
    std::optional<std::vector<std::string>> preferredLanguages;
    // Where the private fallback library goes: $XDG_CACHE_HOME, else ~/.cache, when empty.
    std::optional<std::filesystem::path> fallbackParentDirectory;
    Clock clock;
    RepeatingTimerFactory timerFactory;
    std::shared_ptr<SoundServerMonitoring> soundServerMonitor;
    std::shared_ptr<PermissionAssisting> permissionAssistant;
    FolderOpener folderOpener;
    MemoLoader memoLoader;
};

} // namespace vz
