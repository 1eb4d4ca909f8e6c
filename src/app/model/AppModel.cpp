/*
 * Builds the application model and holds the two pieces of state that belong to no area: the busy
 * flag and the banner. create picks the language and opens the library store, falling back to a
 * private folder when the standard one fails. It hands the result to the private constructor,
 * which builds the services and the areas and starts them with any storage sentence. runBusy
 * counts overlapping long actions, so isBusy falls only when the last one ends, and each end saves
 * the session list. A banner is either replaced outright (setBannerMessage) or waits in a queue of
 * alerts (queueBannerMessage) that clearing the banner draws from.
 */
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

// The model as the areas' host: it holds the banner and the busy flag.
class AreasHost final : public AppAreas::Host {
public:
    // Holds only a reference: the model owns this host through m_areasHost, which is declared
    // before m_areas, so the host is destroyed after the areas that call it.
    explicit AreasHost(AppModel& model) : m_model(model) {}

    void showBanner(const QString& message) override { m_model.setBannerMessage(message); }
    // An alert from an area waits its turn behind earlier alerts instead of replacing the banner
    // shown.
    void queueBanner(const QString& message) override { m_model.queueBannerMessage(message); }
    bool isBusy() const override { return m_model.isBusy(); }
    void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) override {
        m_model.runBusy(operation);
    }

private:
    AppModel& m_model;
};

} // namespace

// An injected store is used as it is. Otherwise the factory is asked first with no root, then, if
// that fails, with a prepared folder under the fallback parent. Only a failure of the second
// attempt, or of finding or preparing its folder, ends creation; the first failure becomes the
// storage banner shown once the areas start.
std::expected<std::unique_ptr<AppModel>, QString> AppModel::create(AppModelDependencies dependencies) {
    const AppLanguage language = preferredAppLanguage(
        dependencies.preferredLanguages ? *dependencies.preferredLanguages : systemPreferredLanguages());

    std::shared_ptr<FileStore> store = dependencies.fileStore;
    std::optional<QString> storageBanner;
    if (!store) {
        if (!dependencies.fileStoreFactory) {
            // The standard factory when none is passed in; both attempts below go through this
            // same factory.
            dependencies.fileStoreFactory = [](const std::optional<std::filesystem::path>& root) {
                return FileStore::open(root);
            };
        }
        auto opened = dependencies.fileStoreFactory(std::nullopt);
        if (opened) {
            store = std::move(*opened);
        } else {
            storageBanner = AppLocalization::storageFailed(opened.error(), language);
            // An explicit parent is wrapped in the same expected type as the default lookup, so
            // both branches feed prepare() alike.
            auto parent = dependencies.fallbackParentDirectory
                              ? std::expected<std::filesystem::path, FileSystemError>(
                                    *dependencies.fallbackParentDirectory)
                              : FallbackStoreDirectory::defaultParentDirectory();
            // A failed parent lookup carries its error on without calling prepare().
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
    // The constructor is private, so make_unique cannot reach it and the pointer is built with
    // new.
    return std::unique_ptr<AppModel>(
        new AppModel(std::move(dependencies), language, std::move(store), std::move(storageBanner)));
}

// Never returns an empty pointer: a failed create writes the storage sentence as UTF-8 to standard
// error and ends the process with a failure status.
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
    : m_appLanguage(language) {
    // Made before makeServices runs below, because the speech engine loader built there captures
    // this model's download observer.
    m_speechModel = std::make_unique<AppSpeechModel>();
    m_clock = dependencies.clock ? dependencies.clock : [] { return std::chrono::system_clock::now(); };
    // The clock and the settings are set before makeServices, which copies both into the areas'
    // services.
    m_userDefaults = dependencies.userDefaults ? dependencies.userDefaults : standardUserDefaults();
    // The areas get this host by reference, so it must exist before them.
    m_areasHost = std::make_unique<AreasHost>(*this);
    m_areas =
        std::make_unique<AppAreas>(*m_areasHost, makeServices(dependencies, std::move(store)),
                                   dependencies.library, dependencies.readiness, dependencies.harnesses);
    // Runs only once the areas are fully built; the storage banner from a fallback in create
    // reaches them here.
    m_areas->start(storageBanner);
}

AppModel::~AppModel() = default;

std::shared_ptr<QSettings> AppModel::standardUserDefaults() {
    // $XDG_CONFIG_HOME/VuzadAdoze/VuzadAdoze.ini
    return std::make_shared<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("VuzadAdoze"), QStringLiteral("VuzadAdoze"));
}

AppAreas::Services AppModel::makeServices(const AppModelDependencies& dependencies,
                                          std::shared_ptr<FileStore> store) {
    // The model owns these runners because the memo services below take them by reference; they
    // are declared before m_areas, so they outlive the services the areas hold.
    m_codexRunner = std::make_unique<SystemProcessRunner>();
    m_openCodeRunner = std::make_unique<SystemProcessRunner>();
    // The same home folder is passed to both agent tools' memo services.
    const std::filesystem::path home = QDir::homePath().toStdString();

    AppAreas::Services services{.language = m_appLanguage,
                                .settings = m_userDefaults,
                                .clock = m_clock,
                                .timerFactory = dependencies.timerFactory ? dependencies.timerFactory
                                                                          : QtRepeatingTimer::factory(),
                                .store = std::move(store),
                                .ffmpegRunner = std::make_shared<SystemProcessRunner>()};
    // The standard recorder writes through the same store and drives its own ffmpeg runner.
    services.recorder = dependencies.recorder ? dependencies.recorder
                                              : std::make_shared<LinuxAudioCaptureService>(
                                                    services.store, FFmpegAudioTool(services.ffmpegRunner));
    if (dependencies.speechProcessor) {
        services.speech = dependencies.speechProcessor;
    } else {
        // The first transcription downloads the model; its progress is shown.
        auto makeWhisper = [observer = m_speechModel->downloadObserver()](const std::string& name,
                                                                          std::stop_token stop) {
            auto loaded =
                ReusingSpeechEngineProvider::makeDefaultWhisper(name, std::move(stop), observer.progress);
            observer.finished();
            return loaded;
        };
        services.speech = std::make_shared<LocalSpeechProcessor>(
            AppSpeechModel::kWhisperModelName,
            std::make_shared<ReusingSpeechEngineProvider>(std::move(makeWhisper)));
    }
    services.codex = dependencies.codexMemoService
                         ? dependencies.codexMemoService
                         : std::make_shared<CodexMemoService>(*m_codexRunner, services.store, home);
    services.openCode = dependencies.openCodeMemoService
                            ? dependencies.openCodeMemoService
                            : std::make_shared<OpenCodeMemoService>(*m_openCodeRunner, services.store, home);
    // A generator passed in replaces only the memo writing; the tool's memo service still fills
    // services.codex or services.openCode for its other uses.
    services.codexGenerator = dependencies.memoGenerator ? dependencies.memoGenerator : services.codex;
    services.openCodeGenerator =
        dependencies.openCodeMemoGenerator ? dependencies.openCodeMemoGenerator : services.openCode;
    return services;
}

void AppModel::flushSessionSaves() {
    m_areas->flushSessionSaves();
}

// Example: two actions overlap, so the count goes 1, then 2; the first finish takes it to 1 and
// isBusy stays true, the second takes it to 0 and isBusy turns false.
void AppModel::runBusy(const std::function<void(BusyFinish)>& operation) {
    // A count, so overlapping actions never clear each other's flag.
    ++m_busyActionCount;
    setIsBusy(true);
    // Shared by every copy of the finish, so only its first call counts; the QPointer drops any
    // call made after the model is gone.
    auto finished = std::make_shared<bool>(false);
    operation([guard = QPointer<AppModel>(this), finished](std::optional<AppError> error) {
        if (!guard || *finished) {
            return;
        }
        *finished = true;
        if (error) {
            // Only an error passed to the finish becomes a banner; a successful end leaves the
            // banner as it is.
            guard->setBannerMessage(AppLocalization::localizedError(*error, guard->m_appLanguage));
        }
        --guard->m_busyActionCount;
        guard->setIsBusy(guard->m_busyActionCount > 0);
        // Every end of a long action saves the session list, error or not.
        guard->library().saveSessionList();
    });
}

void AppModel::refreshAudioInputs() {
    readiness().refreshAudioInputs();
}

void AppModel::refreshPermissions() {
    readiness().refreshPermissions();
}

void AppModel::setIsBusy(bool value) {
    assign(m_isBusy, value, &AppModel::isBusyChanged);
}

// Clearing shows the first waiting alert, if any, and marks it as queued. Example: with A and B
// waiting, clearing shows A and leaves B waiting; clearing again shows B; a third clear leaves no
// banner.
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
    // The same text again changes nothing and sends no signal.
    if (m_bannerMessage == value) {
        return;
    }
    // A queued alert that is still unanswered comes back once this one has been.
    if (m_bannerIsQueued) {
        m_queuedBanners.push_front(*m_bannerMessage);
    }
    // The new banner is a plain one, so a later replacement discards it instead of queueing it.
    m_bannerIsQueued = false;
    assign(m_bannerMessage, value, &AppModel::bannerMessageChanged);
}

// Shown at once when no banner is, and marked queued so that a later replacement pushes it back to
// the front of the queue instead of losing it.
void AppModel::queueBannerMessage(const QString& message) {
    if (!m_bannerMessage) {
        m_bannerIsQueued = true;
        assign(m_bannerMessage, std::optional<QString>(message), &AppModel::bannerMessageChanged);
        return;
    }
    // A text already shown or already waiting is dropped, so repeated alerts never stack.
    if (m_bannerMessage == message || std::ranges::find(m_queuedBanners, message) != m_queuedBanners.end()) {
        return;
    }
    m_queuedBanners.push_back(message);
}

} // namespace vz
