#pragma once

#include "app/model/HarnessDependencies.h"
#include "app/model/LibraryDependencies.h"
#include "app/model/ReadinessDependencies.h"
#include "app/model/RepeatingTimer.h"
#include "core/base/IsoDateTime.h"
#include "core/library/FileStore.h"
#include "core/memo/MemoGenerating.h"
#include "core/text/AppLanguage.h"
#include "media/capture/AudioCaptureService.h"
#include "media/speech/SpeechProcessing.h"

#include <QSettings>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// Everything the application model works with. Every field may stay empty: the model then makes
// the standard one (see AppModel::create). A service passed in is used unchanged.
struct AppModelDependencies {
    using FileStoreFactory = std::function<FileStore::Result<std::shared_ptr<FileStore>>(
        const std::optional<std::filesystem::path>& rootDirectory)>;

    // The providers below may be called from any thread; the slow ones are run away from the
    // main thread by the model and may block. Each goes to the area that reads it (see
    // ReadinessDependencies, HarnessDependencies and LibraryDependencies).
    using CapturePermissionProvider = ReadinessDependencies::CapturePermissionProvider;
    using CodexReadinessProvider = ReadinessDependencies::CodexReadinessProvider;
    using OpenCodeReadinessProvider = ReadinessDependencies::OpenCodeReadinessProvider;
    using CodexInstallProvider = HarnessDependencies::CodexInstallProvider;
    using OpenCodeInstallProvider = HarnessDependencies::OpenCodeInstallProvider;
    using CodexModelCatalogProvider = HarnessDependencies::CodexModelCatalogProvider;
    using OpenCodeModelCatalogProvider = HarnessDependencies::OpenCodeModelCatalogProvider;
    using NpmInstallPlanProvider = HarnessDependencies::NpmInstallPlanProvider;
    using SpeechModelReadinessProvider = ReadinessDependencies::SpeechModelReadinessProvider;
    using ScreenCaptureDisplayAvailability = ReadinessDependencies::ScreenCaptureDisplayAvailability;
    using FFmpegExecutableProvider = ReadinessDependencies::FFmpegExecutableProvider;
    using AudioInputProvider = ReadinessDependencies::AudioInputProvider;
    using Clock = std::function<DateTime()>;
    using FolderOpener = LibraryDependencies::FolderOpener;
    using MemoLoader = LibraryDependencies::MemoLoader;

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

    // The fields each area reads.
    LibraryDependencies library() const { return {.folderOpener = folderOpener, .memoLoader = memoLoader}; }
    ReadinessDependencies readiness() const {
        return {.capturePermissionProvider = capturePermissionProvider,
                .codexReadinessProvider = codexReadinessProvider,
                .openCodeReadinessProvider = openCodeReadinessProvider,
                .speechModelReadinessProvider = speechModelReadinessProvider,
                .screenCaptureDisplayAvailability = screenCaptureDisplayAvailability,
                .ffmpegExecutableProvider = ffmpegExecutableProvider,
                .audioInputProvider = audioInputProvider,
                .soundServerMonitor = soundServerMonitor,
                .permissionAssistant = permissionAssistant};
    }
    HarnessDependencies harnesses() const {
        return {.codexInstallProvider = codexInstallProvider,
                .openCodeInstallProvider = openCodeInstallProvider,
                .codexModelCatalogProvider = codexModelCatalogProvider,
                .openCodeModelCatalogProvider = openCodeModelCatalogProvider,
                .npmInstallPlanProvider = npmInstallPlanProvider};
    }
};

} // namespace vz
