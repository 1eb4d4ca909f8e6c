#pragma once

#include "app/model/AppAreas.h"
#include "app/model/AppLocalization.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include "AreaServices.h"
#include "ManualTimer.h"
#include "PlaybackClock.h"
#include "RecordingRoadFakes.h"
#include "StandInDependencies.h"

#include <QList>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// The areas of the model assembled as the program assembles them (AppAreas), without the model:
// a host that keeps every banner in one list and runs long actions on one busy count (each end
// saves the list), and stand-ins for everything they look at. Readiness sees the permissions, the
// microphones and the agent tools the test sets (both granted, one real microphone, neither tool
// installed); the harnesses never run a tool (see StandInHarnessTools). The capture, speech and
// memo are the stand-ins of RecordingRoadFakes.h; a test may hand in a capture of its own before
// create(). The clocks are ManualTimers the test ticks. The test writes the library's files into
// `root` before create(), which makes the areas and starts them as the model does.
struct AssembledAreas : AreaServices, StandInHarnessTools {
    class Host final : public AppAreas::Host {
    public:
        explicit Host(AssembledAreas& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        void queueBanner(const QString& message) override { m_owner.banners.push_back(message); }
        bool isBusy() const override { return m_owner.isBusy(); }
        void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) override {
            m_owner.runBusy(operation);
        }

    private:
        AssembledAreas& m_owner;
    };

    std::filesystem::path root = dir / "library";
    DateTime now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + std::chrono::hours(5) +
                   std::chrono::minutes(6) + std::chrono::seconds(7);
    CapturePermissionState permissions{CapturePermissionValue::authorized,
                                       CapturePermissionValue::authorized};
    // Listed after System Default.
    std::vector<AudioInputDevice> microphones{{"desk-mic", "Desk Mic", false}};
    // What each readiness check finds of the agent tools; read on the checks' own threads.
    std::atomic<CodexReadiness::Status> codexStatus{CodexReadiness::Status::cliMissing};
    std::atomic<OpenCodeReadiness::Status> openCodeStatus{OpenCodeReadiness::Status::cliMissing};
    // The capture the road runs; the stand-in `recorder` when none is set.
    std::shared_ptr<AudioCaptureService> recorderService;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeMemo> memo = std::make_shared<FakeMemo>();
    // The folders the library opened without a file manager; never opened on the desktop.
    QList<QUrl> openedFolders;
    // Changes what the areas look at before they are made.
    std::function<void(ReadinessDependencies&, HarnessDependencies&)> adjust;

    AppLanguage language = AppLanguage::english;
    std::vector<QString> banners;
    int busyActions = 0;
    // The last clock made: the recording's while it records, playback's while audio plays.
    ManualTimer* lastTimer = nullptr;

    Host host{*this};
    std::unique_ptr<AppAreas> areas;
    AppLibrary* library = nullptr;
    AppReadiness* readiness = nullptr;
    AppPlayback* playback = nullptr;
    AppHarnesses* harnesses = nullptr;
    AppMemos* memos = nullptr;
    AppRecording* recording = nullptr;

    AssembledAreas() : AreaServices("vz-areas") {}

    // Makes the areas in the first of `languages` the app speaks and starts them. True once the
    // start's reads (the selection's files, every memo, the readiness list) have come back.
    bool create(const std::vector<std::string>& languages = {"en-US"}) {
        testApplication();
        language = preferredAppLanguage(languages);
        ReadinessDependencies readinessDependencies = standInReadiness(permissions, microphones);
        readinessDependencies.codexReadinessProvider = [this](CodexMemoService&, AppLanguage,
                                                              std::stop_token) {
            return CodexReadiness{.status = codexStatus.load()};
        };
        readinessDependencies.openCodeReadinessProvider = [this](OpenCodeMemoService&, AppLanguage,
                                                                 std::stop_token) {
            return OpenCodeReadiness{.status = openCodeStatus.load()};
        };
        HarnessDependencies harnessDependencies = StandInHarnessTools::dependencies();
        if (adjust) {
            adjust(readinessDependencies, harnessDependencies);
        }
        areas = std::make_unique<AppAreas>(
            host,
            AppAreas::Services{.language = language,
                               .settings = settings,
                               .clock = [this] { return now; },
                               .timerFactory =
                                   [this] {
                                       auto timer = std::make_unique<ManualTimer>();
                                       lastTimer = timer.get();
                                       return timer;
                                   },
                               .store = store,
                               .recorder = recorderService ? recorderService : recorder,
                               .speech = speech,
                               .ffmpegRunner = std::make_shared<SystemProcessRunner>(),
                               .codex = codex,
                               .openCode = openCode,
                               .codexGenerator = memo,
                               .openCodeGenerator = memo},
            LibraryDependencies{.folderOpener = [this](const QUrl& url) { openedFolders.append(url); }},
            readinessDependencies, harnessDependencies);
        library = &areas->library();
        readiness = &areas->readiness();
        playback = &areas->playback();
        harnesses = &areas->harnesses();
        memos = &areas->memos();
        recording = &areas->recording();
        areas->start();
        return waitUntil([&] {
            return !library->isLoadingSelection() && !library->isWarmingMemos() &&
                   !readiness->runtimeReadiness().isRefreshing;
        });
    }

    bool isBusy() const { return busyActions > 0; }
    // The banner on screen: the last one shown.
    std::optional<QString> banner() const {
        return banners.empty() ? std::nullopt : std::optional<QString>(banners.back());
    }
    // The session with `id` as the library holds it now.
    const RecordingSession* find(const Uuid& id) const {
        for (const auto& session : library->sessions()) {
            if (session.id == id) {
                return &session;
            }
        }
        return nullptr;
    }
    // Waits until every read of the selection's files asked for so far has come back.
    bool selectionSettled() const {
        return waitUntil([&] { return !library->isLoadingSelection(); });
    }
    // Waits until every save of the list asked for so far is on disk.
    void flushSessionSaves() { areas->flushSessionSaves(); }

    // Runs events until `done` holds, ticking the playback clock by hand while audio plays.
    bool runPlaybackUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return test::runPlaybackUntil(*playback, lastTimer, done, limit);
    }
    // Runs events until the position passes `seconds` or the playback ends; true for the first.
    bool runPlaybackPast(double seconds) { return test::runPlaybackPast(*playback, lastTimer, seconds); }

    // As the model runs a long action: a count, so overlapping actions never clear each other's
    // flag; an error the action hands back is shown, and each end saves the list.
    void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) {
        ++busyActions;
        operation([this, finished = std::make_shared<bool>(false)](std::optional<AppError> error) {
            if (*finished) {
                return;
            }
            *finished = true;
            if (error) {
                banners.push_back(AppLocalization::localizedError(*error, language));
            }
            --busyActions;
            library->saveSessionList();
        });
    }

    AssembledAreas(const AssembledAreas&) = delete;
    AssembledAreas& operator=(const AssembledAreas&) = delete;
};

} // namespace vz::test
