#include "app/model/AppModel.h"

#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppModelHosts.h"
#include "app/model/FallbackStoreDirectory.h"
#include "app/model/QtRepeatingTimer.h"
#include "core/text/TextCatalog.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "media/speech/LocalSpeechProcessor.h"
#include "media/speech/ReusingSpeechEngineProvider.h"

#include <QDir>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <string_view>
#include <cstdio>
#include <cstdlib>

namespace vz {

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
            storageBanner = AppLocalization::storageFailed(opened.error(), language);
            auto parent = dependencies.fallbackParentDirectory
                              ? std::expected<std::filesystem::path, FileSystemError>(
                                    *dependencies.fallbackParentDirectory)
                              : FallbackStoreDirectory::defaultParentDirectory();
            auto folder =
                parent ? FallbackStoreDirectory::prepare(*parent)
                       : std::expected<std::filesystem::path, FileSystemError>(std::unexpect, parent.error());
            if (!folder) {
                return std::unexpected(AppLocalization::storageFailed(folder.error(), language));
            }
            auto fallback = dependencies.fileStoreFactory(*folder);
            if (!fallback) {
                return std::unexpected(AppLocalization::storageFailed(fallback.error(), language));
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
    m_speechModel = std::make_unique<AppSpeechModel>();
    connect(m_speechModel.get(), &AppSpeechModel::speechModelDownloadProgressChanged, this,
            &AppModel::speechModelDownloadProgressChanged);
    m_sessionListWriter = std::make_unique<SessionListWriter>(m_fileStore);
    m_clock = dependencies.clock ? dependencies.clock : [] { return std::chrono::system_clock::now(); };
    makeLibrary(dependencies);
    m_userDefaults = dependencies.userDefaults ? dependencies.userDefaults : standardUserDefaults();
    makeServices(dependencies);
    m_timerFactory = dependencies.timerFactory ? dependencies.timerFactory : QtRepeatingTimer::factory();
    makeReadinessAndPlayback(dependencies);
    makeMemoAreas(dependencies);
    makeRecording();
    // The microphone is taken as stored, without writing back (as are the harness choices).
    m_readiness->restoreStoredChoices();
    m_readiness->setRuntimeReadiness(RuntimeReadinessSnapshot::initial(m_appLanguage));
    const std::optional<QString> libraryBanner = m_library->loadLibrary();
    m_recording->recovery().recoverInterruptedSessions();
    // The memos are read on a pool thread without holding up the window (see
    // warmLibraryMemoMetadata below), and the search index is built when they arrive; until then
    // a search works out each session's texts itself.
    setSelectedSessionID(sessions().empty() ? std::nullopt : std::optional<Uuid>(sessions().front().id));
    // Each fault found at launch is its own alert, shown in turn with any found later.
    for (const std::optional<QString>& banner : {storageBanner, libraryBanner}) {
        if (banner) {
            queueBannerMessage(*banner);
        }
    }
    m_readiness->refreshAudioInputs();
    m_readiness->refreshPermissions();
    m_readiness->startPermissionActivationObserver();
    m_library->refreshSelectedSidecars();
    m_library->warmLibraryMemoMetadata();
    m_readiness->refreshRuntimeReadiness();
}

AppModel::~AppModel() {
    m_playback.reset();
    // Every save asked for reaches the disk before the model is gone.
    m_sessionListWriter.reset();
}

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
    if (dependencies.speechProcessor) {
        m_speechProcessor = dependencies.speechProcessor;
    } else {
        // The first transcription downloads the model; its progress is shown.
        auto makeWhisper = [observer = m_speechModel->downloadObserver()](const std::string& name,
                                                                          std::stop_token stop) {
            auto loaded =
                ReusingSpeechEngineProvider::makeDefaultWhisper(name, std::move(stop), observer.progress);
            observer.finished();
            return loaded;
        };
        m_speechProcessor = std::make_shared<LocalSpeechProcessor>(
            kWhisperModelName, std::make_shared<ReusingSpeechEngineProvider>(std::move(makeWhisper)));
    }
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

void AppModel::makeRecording() {
    m_recording = std::make_unique<AppRecording>(
        AppModelHosts::recording(*this), AppRecording::Areas{*m_library, *m_readiness, *m_playback, *m_memos},
        m_appLanguage,
        AppRecording::Services{m_recorder, m_speechProcessor, m_fileStore, m_ffmpegRunner, m_timerFactory,
                               m_clock});
    connect(m_recording.get(), &AppRecording::recordingLevelsChanged, this,
            &AppModel::recordingLevelsChanged);
    connect(m_recording.get(), &AppRecording::recordingElapsedChanged, this,
            &AppModel::recordingElapsedChanged);
    connect(m_recording.get(), &AppRecording::isStoppingRecordingChanged, this,
            &AppModel::isStoppingRecordingChanged);
    connect(m_recording.get(), &AppRecording::recordingSessionIDChanged, this,
            &AppModel::recordingSessionIDChanged);
}

void AppModel::makeLibrary(const AppModelDependencies& dependencies) {
    m_library = std::make_unique<AppLibrary>(AppModelHosts::library(*this), m_appLanguage, m_clock,
                                             m_fileStore, *m_sessionListWriter, dependencies);
    AppLibrary* library = m_library.get();
    connect(library, &AppLibrary::sessionsChanged, this, &AppModel::sessionsChanged);
    connect(library, &AppLibrary::selectedSessionIDChanged, this, &AppModel::selectedSessionIDChanged);
    connect(library, &AppLibrary::currentTranscriptChanged, this, &AppModel::currentTranscriptChanged);
    connect(library, &AppLibrary::currentMemoChanged, this, &AppModel::currentMemoChanged);
    connect(library, &AppLibrary::librarySearchIndexChanged, this, &AppModel::librarySearchIndexChanged);
    connect(library, &AppLibrary::libraryTagsChanged, this, &AppModel::libraryTagsChanged);
}

void AppModel::makeReadinessAndPlayback(AppModelDependencies& dependencies) {
    if (dependencies.permissionAssistant) {
        dependencies.permissionAssistant->attach(*this);
    }
    m_readiness = std::make_unique<AppReadiness>(AppModelHosts::readiness(*this), dependencies, m_clock,
                                                 m_timerFactory);
    AppReadiness* readiness = m_readiness.get();
    connect(readiness, &AppReadiness::audioInputsChanged, this, &AppModel::audioInputsChanged);
    connect(readiness, &AppReadiness::capturePermissionsChanged, this, &AppModel::capturePermissionsChanged);
    connect(readiness, &AppReadiness::showPermissionGuideChanged, this,
            &AppModel::showPermissionGuideChanged);
    connect(readiness, &AppReadiness::runtimeReadinessChanged, this, &AppModel::runtimeReadinessChanged);
    connect(readiness, &AppReadiness::selectedSourceModeChanged, this, &AppModel::selectedSourceModeChanged);

    m_playback = std::make_unique<AppPlayback>(AppModelHosts::playback(*this), m_appLanguage, m_timerFactory);
    AppPlayback* playback = m_playback.get();
    connect(playback, &AppPlayback::selectedAudioWaveformChanged, this,
            &AppModel::selectedAudioWaveformChanged);
    connect(playback, &AppPlayback::playbackSessionIDChanged, this, &AppModel::playbackSessionIDChanged);
    connect(playback, &AppPlayback::playbackCurrentTimeChanged, this, &AppModel::playbackCurrentTimeChanged);
    connect(playback, &AppPlayback::playbackDurationChanged, this, &AppModel::playbackDurationChanged);
    connect(playback, &AppPlayback::isPlaybackActiveChanged, this, &AppModel::isPlaybackActiveChanged);
}

void AppModel::flushSessionSaves() {
    m_sessionListWriter->flush();
}

void AppModel::makeMemoAreas(const AppModelDependencies& dependencies) {
    m_harnesses = std::make_unique<AppHarnesses>(AppModelHosts::harnesses(*this), dependencies);
    m_memos = std::make_unique<AppMemos>(
        AppModelHosts::memos(*this), *m_library, *m_harnesses, m_appLanguage,
        AppMemos::Services{m_fileStore, m_speechProcessor, m_memoGenerator, m_openCodeMemoGenerator});
    AppHarnesses& harnesses = *m_harnesses;
    connect(m_readiness.get(), &AppReadiness::runtimeReadinessChanged, &harnesses,
            &AppHarnesses::readinessUpdated);
}

void AppModel::runBusy(const std::function<void(BusyFinish)>& operation) {
    // A count, so overlapping actions never clear each other's flag.
    ++m_busyActionCount;
    setIsBusy(true);
    auto finished = std::make_shared<bool>(false);
    operation([guard = QPointer<AppModel>(this), finished](std::optional<AppError> error) {
        if (!guard || *finished) {
            return;
        }
        *finished = true;
        if (error) {
            guard->setBannerMessage(AppLocalization::localizedError(*error, guard->m_appLanguage));
        }
        --guard->m_busyActionCount;
        guard->setIsBusy(guard->m_busyActionCount > 0);
        guard->m_library->saveSessionList();
    });
}

double AppModel::displayDuration(const RecordingSession& session) const {
    return m_recording->displayDuration(session);
}

// ---- Forwarders to the library ----

void AppModel::updateSession(const RecordingSession& session) {
    m_library->updateSession(session);
}

bool AppModel::sessionMatchesLibraryQuery(const RecordingSession& session, const QString& query,
                                          const std::optional<QString>& selectedFilter) const {
    return m_library->sessionMatchesLibraryQuery(session, query, selectedFilter);
}

std::optional<RecordingSession> AppModel::selectedSession() const {
    return m_library->selectedSession();
}

void AppModel::select(const std::optional<Uuid>& sessionId) {
    m_library->select(sessionId);
}

bool AppModel::canDeleteSession(const RecordingSession& session) const {
    return m_library->canDeleteSession(session);
}

void AppModel::deleteSession(const Uuid& sessionId) {
    m_library->deleteSession(sessionId);
}

QString AppModel::storageFolderUnopenedMessage(const QString& folder, AppLanguage language) {
    return AppLibrary::storageFolderUnopenedMessage(folder, language);
}

void AppModel::revealLocalStorage() {
    m_library->revealLocalStorage();
}

void AppModel::setSessions(const std::vector<vz::RecordingSession>& value) {
    m_library->setSessions(value);
}

void AppModel::setSelectedSessionID(const std::optional<vz::Uuid>& value) {
    m_library->setSelectedSessionID(value);
}

void AppModel::setCurrentTranscript(const std::optional<vz::TranscriptDocument>& value) {
    m_library->setCurrentTranscript(value);
}

void AppModel::setCurrentMemo(const std::optional<vz::MemoArtifact>& value) {
    m_library->setCurrentMemo(value);
}

// ---- Forwarders to the areas ----

void AppModel::togglePlayback() {
    m_playback->togglePlayback();
}

void AppModel::seekPlayback(double fraction) {
    m_playback->seekPlayback(fraction);
}

void AppModel::refreshAudioInputs() {
    m_readiness->refreshAudioInputs();
}

void AppModel::refreshPermissions() {
    m_readiness->refreshPermissions();
}

void AppModel::refreshRuntimeReadiness() {
    m_readiness->refreshRuntimeReadiness();
}

bool AppModel::canRecordWithCurrentSetup() const {
    return m_readiness->canRecordWithCurrentSetup();
}

QString AppModel::speechModelDownloadMessage(double progress, AppLanguage language) {
    return AppSpeechModel::downloadMessage(progress, language);
}

AppModel::SpeechModelDownloadObserver AppModel::speechModelDownloadObserver() {
    return m_speechModel->downloadObserver();
}

// ---- The recording gates ----

bool AppModel::canStartRecording() const {
    return m_recording->canStartRecording();
}

bool AppModel::canStopRecording() const {
    return m_recording->canStopRecording();
}

void AppModel::setIsBusy(bool value) {
    assign(m_isBusy, value, &AppModel::isBusyChanged);
}

void AppModel::setBannerMessage(const std::optional<QString>& value) {
    if (!value) {
        m_bannerIsQueued = !m_queuedBanners.empty();
        std::optional<QString> next;
        if (m_bannerIsQueued) {
            next = std::move(m_queuedBanners.front());
            m_queuedBanners.pop_front();
        }
        assign(m_bannerMessage, next, &AppModel::bannerMessageChanged);
        return;
    }
    if (m_bannerMessage == value) {
        return;
    }
    // A queued alert that is still unanswered comes back once this one has been.
    if (m_bannerIsQueued) {
        m_queuedBanners.push_front(*m_bannerMessage);
    }
    m_bannerIsQueued = false;
    assign(m_bannerMessage, value, &AppModel::bannerMessageChanged);
}

void AppModel::queueBannerMessage(const QString& message) {
    if (!m_bannerMessage) {
        m_bannerIsQueued = true;
        assign(m_bannerMessage, std::optional<QString>(message), &AppModel::bannerMessageChanged);
        return;
    }
    if (m_bannerMessage == message || std::ranges::find(m_queuedBanners, message) != m_queuedBanners.end()) {
        return;
    }
    m_queuedBanners.push_back(message);
}

void AppModel::setSelectedMicrophoneID(const QString& value) {
    m_readiness->setSelectedMicrophoneID(value);
}

void AppModel::setSelectedSourceMode(vz::SourceMode value) {
    m_readiness->setSelectedSourceMode(value);
}

void AppModel::setCapturePermissions(const vz::CapturePermissionState& value) {
    m_readiness->setCapturePermissions(value);
}

void AppModel::setShowPermissionGuide(bool value) {
    m_readiness->setShowPermissionGuide(value);
}

void AppModel::setSelectedAudioWaveform(const std::vector<double>& value) {
    m_playback->setSelectedAudioWaveform(value);
}

void AppModel::setPlaybackSessionID(const std::optional<vz::Uuid>& value) {
    m_playback->setPlaybackSessionID(value);
}

void AppModel::setPlaybackCurrentTime(double value) {
    m_playback->setPlaybackCurrentTime(value);
}

void AppModel::setPlaybackDuration(double value) {
    m_playback->setPlaybackDuration(value);
}

void AppModel::setIsPlaybackActive(bool value) {
    m_playback->setIsPlaybackActive(value);
}

void AppModel::setSpeechModelDownloadProgress(const std::optional<double>& value) {
    m_speechModel->setSpeechModelDownloadProgress(value);
}
} // namespace vz