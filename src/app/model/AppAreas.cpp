/*
 * Builds the application model's areas and wires them together. Each area gets a private host
 * object that answers its questions, either from the other areas through AppAreas or from
 * AppAreas::Host for banners and the busy flag. The constructor creates areas in dependency order:
 * the session-list writer before the library, then readiness and playback, then harnesses and
 * memos, with recording last because it holds four areas. start() runs the launch steps in a fixed
 * order. The destructor clears playback and then the writer before the remaining members go.
 */
#include "app/model/AppAreas.h"

#include "app/model/HarnessHost.h"

#include <QPointer>

namespace vz {

namespace {

// Each area's host: what an area asks of the rest is answered by the area that owns it, or by the
// areas' own host (the banner and the busy flag). Every area is made before any of them asks.
class LibraryHost final : public AppLibrary::Host {
public:
    // Only references are kept, and each lookup happens at call time. So playback and recording,
    // which are made after the library, already exist when any call arrives.
    LibraryHost(AppAreas& areas, AppAreas::Host& host) : m_areas(areas), m_host(host) {}

    void showBanner(const QString& message) override { m_host.showBanner(message); }
    std::optional<Uuid> playbackSessionID() const override { return m_areas.playback().playbackSessionID(); }
    void stopPlayback() override { m_areas.playback().stopPlayback(); }
    void clearWaveform() override { m_areas.playback().clearSelectedWaveform(); }
    void refreshWaveform() override { m_areas.playback().refreshSelectedWaveform(); }
    bool isStoppingRecording() const override { return m_areas.recording().isStoppingRecording(); }
    void forgetChunks(const Uuid& sessionId) override { m_areas.recording().chunks().forget(sessionId); }

private:
    AppAreas& m_areas;
    AppAreas::Host& m_host;
};

class PlaybackHost final : public AppPlayback::Host {
public:
    PlaybackHost(AppAreas& areas, AppAreas::Host& host) : m_areas(areas), m_host(host) {}

    void showBanner(const QString& message) override { m_host.showBanner(message); }
    std::optional<Uuid> selectedSessionID() const override { return m_areas.library().selectedSessionID(); }
    std::optional<RecordingSession> selectedSession() const override {
        return m_areas.library().selectedSession();
    }

private:
    AppAreas& m_areas;
    AppAreas::Host& m_host;
};

class ReadinessHost final : public AppReadiness::Host {
public:
    ReadinessHost(AppAreas& areas, AppAreas::Host& host) : m_areas(areas), m_host(host) {}

    AppLanguage language() const override { return m_areas.services().language; }
    QSettings& settings() const override { return *m_areas.services().settings; }
    bool isCaptureRunning() const override {
        // Capture counts as running while a session records and also while a stop is still
        // finishing.
        return m_areas.recording().recordingSessionID() || m_areas.recording().isStoppingRecording();
    }
    // Its one alert (a lost microphone) may come while an alert of the launch is still open.
    void showBanner(const QString& message) override { m_host.queueBanner(message); }
    std::shared_ptr<CodexMemoService> codexService() const override { return m_areas.services().codex; }
    std::shared_ptr<OpenCodeMemoService> openCodeService() const override {
        return m_areas.services().openCode;
    }
    // Each settled readiness snapshot is passed straight on to the harnesses.
    void readinessSettled(const RuntimeReadinessSnapshot& snapshot) override {
        m_areas.harnesses().followSettledReadiness(snapshot);
    }

private:
    AppAreas& m_areas;
    AppAreas::Host& m_host;
};

class HarnessesHost final : public HarnessHost {
public:
    HarnessesHost(AppAreas& areas, AppAreas::Host& host) : m_areas(areas), m_host(host) {}

    AppLanguage language() const override { return m_areas.services().language; }
    QSettings& settings() const override { return *m_areas.services().settings; }
    std::shared_ptr<CodexMemoService> codexService() const override { return m_areas.services().codex; }
    std::shared_ptr<OpenCodeMemoService> openCodeService() const override {
        return m_areas.services().openCode;
    }
    const RuntimeReadinessSnapshot& runtimeReadiness() const override {
        return m_areas.readiness().runtimeReadiness();
    }
    void refreshRuntimeReadiness() override { m_areas.readiness().refreshRuntimeReadiness(); }
    void requestMicrophoneAccess() override { m_areas.readiness().requestMicrophoneAccess(std::nullopt); }
    void requestScreenRecordingAccess() override {
        m_areas.readiness().requestScreenRecordingAccess(std::nullopt);
    }
    void showBanner(const QString& message) override { m_host.showBanner(message); }

private:
    AppAreas& m_areas;
    AppAreas::Host& m_host;
};

class MemosHost final : public AppMemos::Host {
public:
    // Memos and recording only ask for banners and the busy flag, so their hosts take the outer
    // host alone.
    explicit MemosHost(AppAreas::Host& host) : m_host(host) {}

    void showBanner(const QString& message) override { m_host.showBanner(message); }
    void runBusy(const std::function<void(AppMemos::Finish)>& operation) override {
        m_host.runBusy(operation);
    }

private:
    AppAreas::Host& m_host;
};

class RecordingHost final : public AppRecording::Host {
public:
    explicit RecordingHost(AppAreas::Host& host) : m_host(host) {}

    void showBanner(const QString& message) override { m_host.showBanner(message); }
    bool isBusy() const override { return m_host.isBusy(); }
    void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) override {
        m_host.runBusy(operation);
    }

private:
    AppAreas::Host& m_host;
};

} // namespace

AppAreas::AppAreas(Host& host, Services services, const LibraryDependencies& library,
                   const ReadinessDependencies& readiness, const HarnessDependencies& harnesses)
    : m_host(host), m_services(std::move(services)) {
    const AppLanguage language = m_services.language;
    // Made first, because the library keeps a reference to it.
    m_sessionListWriter = std::make_unique<SessionListWriter>(m_services.store);
    m_library =
        std::make_unique<AppLibrary>(std::make_unique<LibraryHost>(*this, m_host), language, m_services.clock,
                                     m_services.store, *m_sessionListWriter, library);

    m_readiness = std::make_unique<AppReadiness>(std::make_unique<ReadinessHost>(*this, m_host), readiness,
                                                 m_services.clock, m_services.timerFactory);
    // The banner callback checks its QPointer, so a message that arrives after the readiness area
    // is destroyed is dropped.
    if (readiness.permissionAssistant) {
        readiness.permissionAssistant->attach(
            *m_readiness,
            [guard = QPointer<AppReadiness>(m_readiness.get()), &host = m_host](const QString& message) {
                if (guard) {
                    host.showBanner(message);
                }
            },
            language);
    }
    m_playback = std::make_unique<AppPlayback>(std::make_unique<PlaybackHost>(*this, m_host), language,
                                               m_services.timerFactory);

    m_harnesses = std::make_unique<AppHarnesses>(std::make_unique<HarnessesHost>(*this, m_host), harnesses);
    // Needs the library and the harnesses, so it is built after both.
    m_memos = std::make_unique<AppMemos>(
        std::make_unique<MemosHost>(m_host), *m_library, *m_harnesses, language,
        AppMemos::Services{m_services.store, m_services.speech, m_services.codexGenerator,
                           m_services.openCodeGenerator});
    // Both ends are QObjects, so Qt removes this connection when either one is destroyed.
    QObject::connect(m_readiness.get(), &AppReadiness::runtimeReadinessChanged, m_harnesses.get(),
                     &AppHarnesses::readinessUpdated);

    // Built last, because it takes references to the library, readiness, playback and memos.
    m_recording = std::make_unique<AppRecording>(
        std::make_unique<RecordingHost>(m_host),
        AppRecording::Areas{*m_library, *m_readiness, *m_playback, *m_memos}, language,
        AppRecording::Services{m_services.recorder, m_services.speech, m_services.store,
                               m_services.ffmpegRunner, m_services.timerFactory, m_services.clock});
}

AppAreas::~AppAreas() {
    // Playback goes first and the writer second. The remaining members then go in reverse
    // declaration order: memos, harnesses, readiness, recording, library.
    m_playback.reset();
    // Every save asked for reaches the disk before the areas go.
    m_sessionListWriter.reset();
}

void AppAreas::start(const std::optional<QString>& earlierFault) {
    // The microphone is taken as stored, without writing back (as are the harness choices).
    m_readiness->restoreStoredChoices();
    // The initial snapshot is in place before any refresh below replaces it.
    m_readiness->setRuntimeReadiness(RuntimeReadinessSnapshot::initial(m_services.language));
    // The library is loaded before recovery and before the selection, since both work on its
    // session list.
    const std::optional<QString> libraryFault = m_library->loadLibrary();
    m_recording->recovery().recoverInterruptedSessions();
    // The memos are read on a pool thread without holding up the window (see
    // warmLibraryMemoMetadata below), and the search index is built when they arrive; until then
    // a search works out each session's texts itself.
    const std::vector<RecordingSession>& sessions = m_library->sessions();
    // An empty library leaves nothing selected.
    m_library->setSelectedSessionID(sessions.empty() ? std::nullopt
                                                     : std::optional<Uuid>(sessions.front().id));
    // Each fault found at launch is its own alert, shown in turn with any found later.
    for (const std::optional<QString>& fault : {earlierFault, libraryFault}) {
        if (fault) {
            m_host.queueBanner(*fault);
        }
    }
    // Looks at the machine only after the library and the selection are set up; the full runtime
    // readiness refresh comes last.
    m_readiness->refreshAudioInputs();
    m_readiness->refreshPermissions();
    m_readiness->startPermissionActivationObserver();
    m_library->refreshSelectedSidecars();
    m_library->warmLibraryMemoMetadata();
    m_readiness->refreshRuntimeReadiness();
}

void AppAreas::flushSessionSaves() {
    // Goes through the same writer the library saves through, so every save the library has queued
    // is included.
    m_sessionListWriter->flush();
}

} // namespace vz
