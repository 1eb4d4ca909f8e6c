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

    using Clock = std::function<DateTime()>;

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
    // What each area reads for itself: the library, readiness (the sound server, the permissions,
    // the agent tools, the speech model and ffmpeg) and the memo harnesses. A provider left empty
    // means the real one (see each struct); a test sets every one it does not mean to run for real.
    LibraryDependencies library;
    ReadinessDependencies readiness;
    HarnessDependencies harnesses;

    // The user's preferred languages, most preferred first; the session's when empty.
    std::optional<std::vector<std::string>> preferredLanguages;
    // Where the private fallback library goes: $XDG_CACHE_HOME, else ~/.cache, when empty.
    std::optional<std::filesystem::path> fallbackParentDirectory;
    Clock clock;
    RepeatingTimerFactory timerFactory;
};

} // namespace vz
