#include "app/model/AppModel.h"

#include "app/model/AppLocalization.h"
#include "app/model/FallbackStoreDirectory.h"
#include "app/model/LibraryIndexRescue.h"
#include "app/model/QtRepeatingTimer.h"
#include "core/text/TextCatalog.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"

#include <QDir>
#include <QMediaPlayer>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vz {

namespace {

std::optional<QString> storedText(QSettings& settings, const char* key) {
    const QVariant value = settings.value(QString::fromLatin1(key));
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::expected<std::unique_ptr<AppModel>, QString> AppModel::create(AppModelDependencies dependencies) {
    const AppLanguage language = preferredAppLanguage(
        dependencies.preferredLanguages ? *dependencies.preferredLanguages : systemPreferredLanguages());

    std::shared_ptr<FileStore> store = dependencies.fileStore;
    std::optional<QString> storageBanner;
    if (!store) {
        if (!dependencies.fileStoreFactory) {
            dependencies.fileStoreFactory = [](const std::optional<std::filesystem::path>& root) {
                return FileStore::open(root);
            };
        }
        auto opened = dependencies.fileStoreFactory(std::nullopt);
        if (opened) {
            store = std::move(*opened);
        } else {
            storageBanner = storageFailedMessage(opened.error(), language);
            auto parent = dependencies.fallbackParentDirectory
                              ? std::expected<std::filesystem::path, FileSystemError>(
                                    *dependencies.fallbackParentDirectory)
                              : FallbackStoreDirectory::defaultParentDirectory();
            auto folder =
                parent ? FallbackStoreDirectory::prepare(*parent)
                       : std::expected<std::filesystem::path, FileSystemError>(std::unexpect, parent.error());
            if (!folder) {
                return std::unexpected(storageFailedMessage(folder.error(), language));
            }
            auto fallback = dependencies.fileStoreFactory(*folder);
            if (!fallback) {
                return std::unexpected(storageFailedMessage(fallback.error(), language));
            }
            store = std::move(*fallback);
        }
    }
    return std::unique_ptr<AppModel>(
        new AppModel(std::move(dependencies), language, std::move(store), std::move(storageBanner)));
}

std::unique_ptr<AppModel> AppModel::createOrExit(AppModelDependencies dependencies) {
    auto model = create(std::move(dependencies));
    if (!model) {
        const QByteArray message = model.error().toUtf8();
        std::fprintf(stderr, "%s\n", message.constData());
        std::fflush(stderr);
        std::exit(EXIT_FAILURE);
    }
    return std::move(*model);
}

AppModel::AppModel(AppModelDependencies dependencies, AppLanguage language, std::shared_ptr<FileStore> store,
                   std::optional<QString> storageBanner)
    : m_appLanguage(language), m_fileStore(std::move(store)) {
    m_userDefaults = dependencies.userDefaults ? dependencies.userDefaults : standardUserDefaults();
    makeServices(dependencies);
    takeProviders(dependencies);
    restoreStoredChoices();
    setRuntimeReadiness(RuntimeReadinessSnapshot::initial(m_appLanguage));
    const std::optional<QString> libraryBanner = loadLibrary();
    loadLibraryMemoMetadata();
    rebuildLibrarySearchIndex();
    setSelectedSessionID(m_sessions.empty() ? std::nullopt : std::optional<Uuid>(m_sessions.front().id));
    if (storageBanner && libraryBanner) {
        setBannerMessage(*storageBanner + QLatin1Char(' ') + *libraryBanner);
    } else {
        setBannerMessage(storageBanner ? storageBanner : libraryBanner);
    }
    refreshAudioInputs();
    refreshPermissions();
    startPermissionActivationObserver();
    refreshSelectedSidecars();
    warmLibraryMemoMetadata();
    refreshRuntimeReadiness();
}

AppModel::~AppModel() = default;

std::shared_ptr<QSettings> AppModel::standardUserDefaults() {
    // $XDG_CONFIG_HOME/VuzadAdoze/VuzadAdoze.ini
    return std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("VuzadAdoze"), QStringLiteral("VuzadAdoze"));
}

void AppModel::makeServices(AppModelDependencies& dependencies) {
    m_ffmpegRunner = std::make_shared<SystemProcessRunner>();
    m_codexRunner = std::make_unique<SystemProcessRunner>();
    m_openCodeRunner = std::make_unique<SystemProcessRunner>();
    const std::filesystem::path home = QDir::homePath().toStdString();

    m_recorder =
        dependencies.recorder
            ? dependencies.recorder
            : std::make_shared<LinuxAudioCaptureService>(m_fileStore, FFmpegAudioTool(m_ffmpegRunner));
    m_speechProcessor = dependencies.speechProcessor
                            ? dependencies.speechProcessor
                            : std::make_shared<LocalSpeechProcessor>(
                                  kWhisperModelName, std::make_shared<ReusingSpeechEngineProvider>());
    m_codexMemoService = dependencies.codexMemoService
                             ? dependencies.codexMemoService
                             : std::make_shared<CodexMemoService>(*m_codexRunner, m_fileStore, home);
    m_openCodeMemoService = dependencies.openCodeMemoService
                                ? dependencies.openCodeMemoService
                                : std::make_shared<OpenCodeMemoService>(*m_openCodeRunner, m_fileStore, home);
    m_memoGenerator = dependencies.memoGenerator ? dependencies.memoGenerator : m_codexMemoService;
    m_openCodeMemoGenerator =
        dependencies.openCodeMemoGenerator ? dependencies.openCodeMemoGenerator : m_openCodeMemoService;
}

void AppModel::takeProviders(AppModelDependencies& dependencies) {
    m_soundServerMonitor = dependencies.soundServerMonitor;
    m_permissionAssistant = dependencies.permissionAssistant;
    m_clock = dependencies.clock ? dependencies.clock : [] { return std::chrono::system_clock::now(); };
    m_timerFactory = dependencies.timerFactory ? dependencies.timerFactory : QtRepeatingTimer::factory();

    m_capturePermissionProvider = dependencies.capturePermissionProvider
                                      ? dependencies.capturePermissionProvider
                                      : [this] { return currentCapturePermissions(); };
    m_codexReadinessProvider =
        dependencies.codexReadinessProvider ? dependencies.codexReadinessProvider : codexReadinessWithTimeout;
    m_openCodeReadinessProvider = dependencies.openCodeReadinessProvider
                                      ? dependencies.openCodeReadinessProvider
                                      : openCodeReadinessWithTimeout;
    m_codexInstallProvider = dependencies.codexInstallProvider
                                 ? dependencies.codexInstallProvider
                                 : [](CodexMemoService& service) { return service.installCodexCLI(); };
    m_openCodeInstallProvider =
        dependencies.openCodeInstallProvider
            ? dependencies.openCodeInstallProvider
            : [](OpenCodeMemoService& service) { return service.installOpenCodeCLI(); };
    m_codexModelCatalogProvider = dependencies.codexModelCatalogProvider
                                      ? dependencies.codexModelCatalogProvider
                                      : [](CodexMemoService& service) { return service.availableModels(); };
    m_openCodeModelCatalogProvider =
        dependencies.openCodeModelCatalogProvider
            ? dependencies.openCodeModelCatalogProvider
            : [](OpenCodeMemoService& service) { return service.availableModels(); };
    m_speechModelReadinessProvider =
        dependencies.speechModelReadinessProvider ? dependencies.speechModelReadinessProvider : [] {
            return SpeechModelReadiness{kWhisperModelName, isWhisperModelCached(kWhisperModelName),
                                        isSpeakerModelCached()};
        };
    m_screenCaptureDisplayAvailability =
        dependencies.screenCaptureDisplayAvailability
            ? dependencies.screenCaptureDisplayAvailability
            : [monitor = m_soundServerMonitor](const CapturePermissionState& permissions) {
                  return screenCaptureDisplayAvailable(monitor.get(), permissions);
              };
    m_ffmpegExecutableProvider = dependencies.ffmpegExecutableProvider ? dependencies.ffmpegExecutableProvider
                                                                       : FFmpegAudioTool::findExecutable;
    m_audioInputProvider = dependencies.audioInputProvider
                               ? dependencies.audioInputProvider
                               : [this](AppLanguage language) { return currentAudioInputs(language); };
}

void AppModel::restoreStoredChoices() {
    QSettings& settings = *m_userDefaults;
    // The first four are taken as stored, without writing back.
    m_selectedCodexMemoModelID =
        storedText(settings, kCodexMemoModelKey).value_or(toQString(CodexMemoService::defaultMemoModelID));
    m_selectedOpenCodeMemoModelID = storedText(settings, kOpenCodeMemoModelKey)
                                        .value_or(toQString(OpenCodeMemoService::defaultMemoModelID));
    m_selectedMemoHarness = storedText(settings, kMemoHarnessKey) == QStringLiteral("opencode")
                                ? MemoHarness::opencode
                                : MemoHarness::codex;
    m_selectedMicrophoneID = storedText(settings, kSelectedMicrophoneKey)
                                 .value_or(QString::fromLatin1(AudioInputDevice::kSystemDefaultID));
    // The capture mode goes through its property, so a missing or invalid value is stored at once.
    const std::optional<QString> storedMode = storedText(settings, kSelectedSourceModeKey);
    const std::optional<SourceMode> mode =
        storedMode ? sourceModeFromRawValue(storedMode->toStdString()) : std::nullopt;
    setSelectedSourceMode(mode.value_or(SourceMode::microphoneAndSystem));
}

std::optional<QString> AppModel::loadLibrary() {
    auto loaded = m_fileStore->loadSessions();
    if (loaded) {
        setSessions(*loaded);
        return std::nullopt;
    }
    // The list exists but cannot be read. Keep it as it is under another name, so the next save
    // cannot replace the only copy; when that fails, saving the list stays off for this run.
    setSessions({});
    const std::filesystem::path index = m_fileStore->rootDirectory() / "sessions-v1.json";
    auto kept = LibraryIndexRescue::setAside(index, m_clock());
    if (kept) {
        const std::string file = kept->string();
        return toQString(
            TextCatalog::phrase(AppPhrase::libraryIndexSetAside, m_appLanguage, {{"file", file}}));
    }
    m_sessionListSaveBlocked = true;
    const std::string reason = userFacingError(kept.error(), m_appLanguage).toStdString();
    return toQString(
        TextCatalog::phrase(AppPhrase::libraryIndexNotSetAside, m_appLanguage, {{"error", reason}}));
}

bool AppModel::saveSessionList() {
    if (m_sessionListSaveBlocked) {
        return false;
    }
    auto saved = m_fileStore->saveSessions(m_sessions);
    if (!saved) {
        setBannerMessage(storageFailedMessage(saved.error(), m_appLanguage));
        return false;
    }
    return true;
}

void AppModel::updateSession(const RecordingSession& session) {
    if (m_deletedSessionIDs.contains(session.id)) {
        return;
    }
    std::vector<RecordingSession> sessions = m_sessions;
    const auto existing = std::find_if(sessions.begin(), sessions.end(),
                                       [&](const RecordingSession& s) { return s.id == session.id; });
    if (existing != sessions.end()) {
        *existing = session;
    } else {
        sessions.insert(sessions.begin(), session);
    }
    setSessions(sessions);
    rebuildLibrarySearchIndex();
    saveSessionList();
}

QString AppModel::userFacingError(const AppError& error, AppLanguage language) {
    return AppLocalization::localizedError(error, language);
}

QString AppModel::userFacingError(const ChunkedTranscriptionError& error, AppLanguage language) {
    switch (error.kind()) {
    case ChunkedTranscriptionError::Case::failedChunks: {
        QStringList lines;
        for (const auto& line : error.lines()) {
            lines.append(QString::fromStdString(line));
        }
        return AppLocalization::chunksFailed(lines, language);
    }
    case ChunkedTranscriptionError::Case::missingFinalAudio:
        return toQString(TextCatalog::phrase(AppPhrase::chunkedMissingFinalAudio, language));
    case ChunkedTranscriptionError::Case::emptyTranscript:
        break;
    }
    return toQString(TextCatalog::phrase(AppPhrase::chunkedEmptyTranscript, language));
}

QString AppModel::storageFailedMessage(const AppError& error, AppLanguage language) {
    const std::string sentence = userFacingError(error, language).toStdString();
    return toQString(TextCatalog::phrase(AppPhrase::storageFailed, language, {{"error", sentence}}));
}

void AppModel::refreshSelectedSidecars() {}

void AppModel::loadLibraryMemoMetadata() {}

void AppModel::warmLibraryMemoMetadata() {}

void AppModel::rebuildLibrarySearchIndex() {}

void AppModel::updatePermissionPolling() {
    if (m_showPermissionGuide) {
        if (!m_permissionRefreshTimer) {
            m_permissionRefreshTimer = m_timerFactory();
        }
        if (!m_permissionRefreshTimer->isActive()) {
            m_permissionRefreshTimer->start(kPermissionRefreshIntervalSeconds,
                                            [this] { refreshPermissions(); });
        }
    } else if (m_permissionRefreshTimer) {
        m_permissionRefreshTimer->stop();
        m_permissionRefreshTimer.reset();
    }
}

void AppModel::afterSelectedCodexMemoModelIDAssigned() {
    m_userDefaults->setValue(QString::fromLatin1(kCodexMemoModelKey), m_selectedCodexMemoModelID);
}

void AppModel::afterSelectedOpenCodeMemoModelIDAssigned() {
    m_userDefaults->setValue(QString::fromLatin1(kOpenCodeMemoModelKey), m_selectedOpenCodeMemoModelID);
}

void AppModel::afterSelectedMemoHarnessAssigned() {
    m_userDefaults->setValue(QString::fromLatin1(kMemoHarnessKey),
                             toQString(rawValue(m_selectedMemoHarness)));
}

void AppModel::afterSelectedMicrophoneIDAssigned() {
    m_userDefaults->setValue(QString::fromLatin1(kSelectedMicrophoneKey), m_selectedMicrophoneID);
}

void AppModel::afterSelectedSourceModeAssigned() {
    m_userDefaults->setValue(QString::fromLatin1(kSelectedSourceModeKey),
                             toQString(rawValue(m_selectedSourceMode)));
}

void AppModel::afterShowPermissionGuideAssigned() {
    updatePermissionPolling();
}

void AppModel::setSessions(const std::vector<vz::RecordingSession>& value) {
    assign(m_sessions, value, &AppModel::sessionsChanged);
}

void AppModel::setSelectedSessionID(const std::optional<vz::Uuid>& value) {
    assign(m_selectedSessionID, value, &AppModel::selectedSessionIDChanged);
}

void AppModel::setIsBusy(bool value) {
    assign(m_isBusy, value, &AppModel::isBusyChanged);
}

void AppModel::setBannerMessage(const std::optional<QString>& value) {
    assign(m_bannerMessage, value, &AppModel::bannerMessageChanged);
}

void AppModel::setCurrentTranscript(const std::optional<vz::TranscriptDocument>& value) {
    assign(m_currentTranscript, value, &AppModel::currentTranscriptChanged);
}

void AppModel::setCurrentMemo(const std::optional<vz::MemoArtifact>& value) {
    assign(m_currentMemo, value, &AppModel::currentMemoChanged);
}

void AppModel::setAudioInputs(const std::vector<vz::AudioInputDevice>& value) {
    assign(m_audioInputs, value, &AppModel::audioInputsChanged);
}

void AppModel::setCodexModelOptions(const std::vector<vz::CodexModelOption>& value) {
    assign(m_codexModelOptions, value, &AppModel::codexModelOptionsChanged);
}

void AppModel::setIsCodexModelCatalogLoading(bool value) {
    assign(m_isCodexModelCatalogLoading, value, &AppModel::isCodexModelCatalogLoadingChanged);
}

void AppModel::setCodexModelCatalogErrorMessage(const std::optional<QString>& value) {
    assign(m_codexModelCatalogErrorMessage, value, &AppModel::codexModelCatalogErrorMessageChanged);
}

void AppModel::setOpenCodeModelOptions(const std::vector<vz::CodexModelOption>& value) {
    assign(m_openCodeModelOptions, value, &AppModel::openCodeModelOptionsChanged);
}

void AppModel::setIsOpenCodeModelCatalogLoading(bool value) {
    assign(m_isOpenCodeModelCatalogLoading, value, &AppModel::isOpenCodeModelCatalogLoadingChanged);
}

void AppModel::setOpenCodeModelCatalogErrorMessage(const std::optional<QString>& value) {
    assign(m_openCodeModelCatalogErrorMessage, value, &AppModel::openCodeModelCatalogErrorMessageChanged);
}

void AppModel::setSelectedCodexMemoModelID(const QString& value) {
    assign(m_selectedCodexMemoModelID, value, &AppModel::selectedCodexMemoModelIDChanged);
    afterSelectedCodexMemoModelIDAssigned();
}

void AppModel::setSelectedOpenCodeMemoModelID(const QString& value) {
    assign(m_selectedOpenCodeMemoModelID, value, &AppModel::selectedOpenCodeMemoModelIDChanged);
    afterSelectedOpenCodeMemoModelIDAssigned();
}

void AppModel::setSelectedMemoHarness(vz::MemoHarness value) {
    assign(m_selectedMemoHarness, value, &AppModel::selectedMemoHarnessChanged);
    afterSelectedMemoHarnessAssigned();
}

void AppModel::setSelectedMicrophoneID(const QString& value) {
    assign(m_selectedMicrophoneID, value, &AppModel::selectedMicrophoneIDChanged);
    afterSelectedMicrophoneIDAssigned();
}

void AppModel::setSelectedSourceMode(vz::SourceMode value) {
    assign(m_selectedSourceMode, value, &AppModel::selectedSourceModeChanged);
    afterSelectedSourceModeAssigned();
}

void AppModel::setCapturePermissions(const vz::CapturePermissionState& value) {
    assign(m_capturePermissions, value, &AppModel::capturePermissionsChanged);
}

void AppModel::setShowPermissionGuide(bool value) {
    assign(m_showPermissionGuide, value, &AppModel::showPermissionGuideChanged);
    afterShowPermissionGuideAssigned();
}

void AppModel::setRecordingLevels(const std::vector<double>& value) {
    assign(m_recordingLevels, value, &AppModel::recordingLevelsChanged);
}

void AppModel::setSelectedAudioWaveform(const std::vector<double>& value) {
    assign(m_selectedAudioWaveform, value, &AppModel::selectedAudioWaveformChanged);
}

void AppModel::setRecordingElapsed(double value) {
    assign(m_recordingElapsed, value, &AppModel::recordingElapsedChanged);
}

void AppModel::setIsStoppingRecording(bool value) {
    assign(m_isStoppingRecording, value, &AppModel::isStoppingRecordingChanged);
}

void AppModel::setPlaybackSessionID(const std::optional<vz::Uuid>& value) {
    assign(m_playbackSessionID, value, &AppModel::playbackSessionIDChanged);
}

void AppModel::setPlaybackCurrentTime(double value) {
    assign(m_playbackCurrentTime, value, &AppModel::playbackCurrentTimeChanged);
}

void AppModel::setPlaybackDuration(double value) {
    assign(m_playbackDuration, value, &AppModel::playbackDurationChanged);
}

void AppModel::setIsPlaybackActive(bool value) {
    assign(m_isPlaybackActive, value, &AppModel::isPlaybackActiveChanged);
}

void AppModel::setRuntimeReadiness(const vz::RuntimeReadinessSnapshot& value) {
    assign(m_runtimeReadiness, value, &AppModel::runtimeReadinessChanged);
}

void AppModel::setCodexInstallState(const vz::CodexInstallState& value) {
    assign(m_codexInstallState, value, &AppModel::codexInstallStateChanged);
}

void AppModel::setOpenCodeInstallState(const vz::CodexInstallState& value) {
    assign(m_openCodeInstallState, value, &AppModel::openCodeInstallStateChanged);
}

void AppModel::setKeepsCodexInstallGuideVisible(bool value) {
    assign(m_keepsCodexInstallGuideVisible, value, &AppModel::keepsCodexInstallGuideVisibleChanged);
}

void AppModel::setKeepsOpenCodeInstallGuideVisible(bool value) {
    assign(m_keepsOpenCodeInstallGuideVisible, value, &AppModel::keepsOpenCodeInstallGuideVisibleChanged);
}

void AppModel::setIsCodexInstallConfirmationPresented(bool value) {
    assign(m_isCodexInstallConfirmationPresented, value,
           &AppModel::isCodexInstallConfirmationPresentedChanged);
}

void AppModel::setIsOpenCodeInstallConfirmationPresented(bool value) {
    assign(m_isOpenCodeInstallConfirmationPresented, value,
           &AppModel::isOpenCodeInstallConfirmationPresentedChanged);
}
} // namespace vz
