#pragma once

#include "app/model/AppLibrary.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppMemos.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppRecording.h"
#include "app/model/SessionListWriter.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include "AreaServices.h"
#include "HarnessesAlone.h"
#include "PlaybackLibraryHost.h"
#include "ReadinessAlone.h"
#include "RecordingRoadFakes.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// The recording road built with the areas it is handed (the library, readiness, playback and the
// memos over the harnesses) and without the model: hosts that wire those areas to each other as
// the model does, keep every banner in one list and run long actions on one busy count (each end
// saves the list). Readiness is built alone: it sees the permissions and the microphones the test
// sets (both granted, one real microphone), and never hears that a capture runs. The capture,
// speech and memo are the stand-ins of RecordingRoadFakes.h; a test may hand in a capture of its
// own before create(). The test writes the library's files into `root` before create(), which
// makes the areas and opens the library as the model does at start: the list, the sessions a
// closed app left half-way, the newest selected, its files read.
struct RecordingAlone : AreaServices {
    // The library's host as the model wires it: to playback, and to the recording road.
    class LibraryHost final : public PlaybackLibraryHost {
    public:
        explicit LibraryHost(RecordingAlone& owner)
            : PlaybackLibraryHost(owner.banners, owner.playback), m_owner(owner) {}

        bool isStoppingRecording() const override { return m_owner.recording->isStoppingRecording(); }
        void forgetChunks(const Uuid& sessionId) override { m_owner.recording->chunks().forget(sessionId); }

    private:
        RecordingAlone& m_owner;
    };

    class PlaybackHost final : public AppPlayback::Host {
    public:
        explicit PlaybackHost(RecordingAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        std::optional<Uuid> selectedSessionID() const override {
            return m_owner.library->selectedSessionID();
        }
        std::optional<RecordingSession> selectedSession() const override {
            return m_owner.library->selectedSession();
        }

    private:
        RecordingAlone& m_owner;
    };

    class MemosHost final : public AppMemos::Host {
    public:
        explicit MemosHost(RecordingAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        void runBusy(const std::function<void(AppMemos::Finish)>& operation) override {
            m_owner.runBusy(operation);
        }

    private:
        RecordingAlone& m_owner;
    };

    class RecordingHost final : public AppRecording::Host {
    public:
        explicit RecordingHost(RecordingAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        bool isBusy() const override { return m_owner.isBusy(); }
        void runBusy(const std::function<void(AppRecording::BusyFinish)>& operation) override {
            m_owner.runBusy(operation);
        }

    private:
        RecordingAlone& m_owner;
    };

    std::filesystem::path root = dir / "library";
    DateTime now = std::chrono::sys_days(std::chrono::year{2026} / 3 / 4) + std::chrono::hours(5) +
                   std::chrono::minutes(6) + std::chrono::seconds(7);
    CapturePermissionState permissions{CapturePermissionValue::authorized,
                                       CapturePermissionValue::authorized};
    // Listed after System Default.
    std::vector<AudioInputDevice> microphones{{"desk-mic", "Desk Mic", false}};
    // The capture the road runs; the stand-in `recorder` when none is set.
    std::shared_ptr<AudioCaptureService> recorderService;
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    std::shared_ptr<FakeMemo> memo = std::make_shared<FakeMemo>();

    AppLanguage language = AppLanguage::english;
    std::vector<QString> banners;
    int busyActions = 0;
    // The recording clock, ticked by the test.
    ManualTimer* lastTimer = nullptr;
    // The playback clock, ticked by the test while audio plays.
    ManualTimer* lastPlaybackTimer = nullptr;

    std::unique_ptr<SessionListWriter> writer;
    std::unique_ptr<AppLibrary> library;
    std::unique_ptr<ReadinessAlone> readinessArea;
    AppReadiness* readiness = nullptr;
    std::unique_ptr<AppPlayback> playback;
    std::unique_ptr<HarnessesAlone> harnessesArea;
    std::unique_ptr<AppMemos> memos;
    std::unique_ptr<AppRecording> recording;

    RecordingAlone() : AreaServices("vz-recording") {}

    ~RecordingAlone() {
        recording.reset();
        memos.reset();
        playback.reset();
        library.reset();
        // Every save asked for reaches the disk before the folder goes.
        writer.reset();
    }

    // Makes the areas in the first of `languages` the app speaks and opens the library. The
    // capture stand-in is used unless recorderService was set.
    bool create(const std::vector<std::string>& languages = {"en-US"}) {
        testApplication();
        language = preferredAppLanguage(languages);
        const std::shared_ptr<AudioCaptureService> capture = recorderService ? recorderService : recorder;
        writer = std::make_unique<SessionListWriter>(store);
        library = std::make_unique<AppLibrary>(
            std::make_unique<LibraryHost>(*this), language, [this] { return now; }, store, *writer,
            LibraryDependencies{});
        readinessArea = std::make_unique<ReadinessAlone>(ReadinessAlone::Setup{
            .languages = languages, .permissions = permissions, .microphones = microphones});
        readiness = readinessArea->readiness.get();
        playback = std::make_unique<AppPlayback>(std::make_unique<PlaybackHost>(*this), language, [this] {
            auto timer = std::make_unique<ManualTimer>();
            lastPlaybackTimer = timer.get();
            return timer;
        });
        harnessesArea = std::make_unique<HarnessesAlone>(languages);
        memos = std::make_unique<AppMemos>(std::make_unique<MemosHost>(*this), *library,
                                           *harnessesArea->harnesses, language,
                                           AppMemos::Services{store, speech, memo, memo});
        recording = std::make_unique<AppRecording>(
            std::make_unique<RecordingHost>(*this),
            AppRecording::Areas{*library, *readiness, *playback, *memos}, language,
            AppRecording::Services{capture, speech, store, std::make_shared<SystemProcessRunner>(),
                                   [this] {
                                       auto timer = std::make_unique<ManualTimer>();
                                       lastTimer = timer.get();
                                       return timer;
                                   },
                                   [this] { return now; }});
        if (const std::optional<QString> banner = library->loadLibrary()) {
            banners.push_back(*banner);
        }
        recording->recovery().recoverInterruptedSessions();
        const auto& sessions = library->sessions();
        library->setSelectedSessionID(sessions.empty() ? std::nullopt
                                                       : std::optional<Uuid>(sessions.front().id));
        library->refreshSelectedSidecars();
        library->warmLibraryMemoMetadata();
        return waitUntil([&] { return !library->isLoadingSelection() && !library->isWarmingMemos(); });
    }

    // Starts a recording and waits until its capture runs.
    bool start() {
        recording->startRecording();
        return waitUntil([&] { return recording->recordingSessionID().has_value() && !isBusy(); });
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
    void flushSessionSaves() { writer->flush(); }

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

    RecordingAlone(const RecordingAlone&) = delete;
    RecordingAlone& operator=(const RecordingAlone&) = delete;
};

} // namespace vz::test
