#include "app/model/AppModel.h"

#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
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

namespace {

// The model as each area's host: what an area asks of the rest of the application is answered
// by the model, or by the area that owns it. Every area is made before any of them asks. The
// readiness and harness hosts are handed the memo services the model made or was given.
class LibraryHost final : public AppLibrary::Host {
public:
    explicit LibraryHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    std::optional<Uuid> playbackSessionID() const override { return m_model.playback().playbackSessionID(); }
    void stopPlayback() override { m_model.playback().stopPlayback(); }
    void clearWaveform() override { m_model.playback().clearSelectedWaveform(); }
    void refreshWaveform() override { m_model.playback().refreshSelectedWaveform(); }
    bool isStoppingRecording() const override { return m_model.recording().isStoppingRecording(); }
    void forgetChunks(const Uuid& sessionId) override { m_model.recording().chunks().forget(sessionId); }

private:
    AppModel& m_model;
};

class PlaybackHost final : public AppPlayback::Host {
public:
    explicit PlaybackHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    std::optional<Uuid> selectedSessionID() const override { return m_model.library().selectedSessionID(); }
    std::optional<RecordingSession> selectedSession() const override {
        return m_model.library().selectedSession();
    }

private:
    AppModel& m_model;
};

class ReadinessHost final : public AppReadiness::Host {
public:
    ReadinessHost(AppModel& model, std::shared_ptr<CodexMemoService> codex,
                  std::shared_ptr<OpenCodeMemoService> openCode)
        : m_model(model), m_codex(std::move(codex)), m_openCode(std::move(openCode)) {}

    AppLanguage language() const override { return m_model.appLanguage(); }
    QSettings& settings() const override { return m_model.userDefaults(); }
    bool isCaptureRunning() const override {
        return m_model.recording().recordingSessionID() || m_model.recording().isStoppingRecording();
    }
    // Its one alert (a lost microphone) may come while an alert of the launch is still open.
    void showBanner(const QString& message) override { m_model.queueBannerMessage(message); }
    std::shared_ptr<CodexMemoService> codexService() const override { return m_codex; }
    std::shared_ptr<OpenCodeMemoService> openCodeService() const override { return m_openCode; }
    void readinessSettled(const RuntimeReadinessSnapshot& snapshot) override {
        m_model.harnesses().followSettledReadiness(snapshot);
    }

private:
    AppModel& m_model;
    const std::shared_ptr<CodexMemoService> m_codex;
    const std::shared_ptr<OpenCodeMemoService> m_openCode;
};

class HarnessesHost final : public HarnessHost {
public:
    HarnessesHost(AppModel& model, std::shared_ptr<CodexMemoService> codex,
                  std::shared_ptr<OpenCodeMemoService> openCode)
        : m_model(model), m_codex(std::move(codex)), m_openCode(std::move(openCode)) {}

    AppLanguage language() const override { return m_model.appLanguage(); }
    QSettings& settings() const override { return m_model.userDefaults(); }
    std::shared_ptr<CodexMemoService> codexService() const override { return m_codex; }
    std::shared_ptr<OpenCodeMemoService> openCodeService() const override { return m_openCode; }
    const RuntimeReadinessSnapshot& runtimeReadiness() const override {
        return m_model.readiness().runtimeReadiness();
    }
    void refreshRuntimeReadiness() override { m_model.readiness().refreshRuntimeReadiness(); }
    void requestMicrophoneAccess() override { m_model.readiness().requestMicrophoneAccess(std::nullopt); }
    void requestScreenRecordingAccess() override {
        m_model.readiness().requestScreenRecordingAccess(std::nullopt);
    }
    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }

private:
    AppModel& m_model;
    const std::shared_ptr<CodexMemoService> m_codex;
    const std::shared_ptr<OpenCodeMemoService> m_openCode;
};

class MemosHost final : public AppMemos::Host {
public:
    explicit MemosHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    void runBusy(const std::function<void(AppMemos::Finish)>& operation) override {
        m_model.runBusy(operation);
    }

private:
    AppModel& m_model;
};

class RecordingHost final : public AppRecording::Host {
public:
    explicit RecordingHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    bool isBusy() const override { return m_model.isBusy(); }
    void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) override {
        m_model.runBusy(operation);
    }

private:
    AppModel& m_model;
};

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
    const std::vector<RecordingSession>& sessions = m_library->sessions();
    m_library->setSelectedSessionID(sessions.empty() ? std::nullopt
                                                     : std::optional<Uuid>(sessions.front().id));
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
            AppSpeechModel::kWhisperModelName,
            std::make_shared<ReusingSpeechEngineProvider>(std::move(makeWhisper)));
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
        std::make_unique<RecordingHost>(*this),
        AppRecording::Areas{*m_library, *m_readiness, *m_playback, *m_memos}, m_appLanguage,
        AppRecording::Services{m_recorder, m_speechProcessor, m_fileStore, m_ffmpegRunner, m_timerFactory,
                               m_clock});
}

void AppModel::makeLibrary(const AppModelDependencies& dependencies) {
    m_library = std::make_unique<AppLibrary>(std::make_unique<LibraryHost>(*this), m_appLanguage, m_clock,
                                             m_fileStore, *m_sessionListWriter, dependencies.library());
}

void AppModel::makeReadinessAndPlayback(AppModelDependencies& dependencies) {
    m_readiness = std::make_unique<AppReadiness>(
        std::make_unique<ReadinessHost>(*this, m_codexMemoService, m_openCodeMemoService),
        dependencies.readiness(), m_clock, m_timerFactory);
    if (dependencies.permissionAssistant) {
        dependencies.permissionAssistant->attach(
            *m_readiness,
            [guard = QPointer<AppModel>(this)](const QString& message) {
                if (guard) {
                    guard->setBannerMessage(message);
                }
            },
            m_appLanguage);
    }

    m_playback =
        std::make_unique<AppPlayback>(std::make_unique<PlaybackHost>(*this), m_appLanguage, m_timerFactory);
}

void AppModel::flushSessionSaves() {
    m_sessionListWriter->flush();
}

void AppModel::makeMemoAreas(const AppModelDependencies& dependencies) {
    m_harnesses = std::make_unique<AppHarnesses>(
        std::make_unique<HarnessesHost>(*this, m_codexMemoService, m_openCodeMemoService),
        dependencies.harnesses());
    m_memos = std::make_unique<AppMemos>(
        std::make_unique<MemosHost>(*this), *m_library, *m_harnesses, m_appLanguage,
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

void AppModel::refreshAudioInputs() {
    m_readiness->refreshAudioInputs();
}

void AppModel::refreshPermissions() {
    m_readiness->refreshPermissions();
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

} // namespace vz