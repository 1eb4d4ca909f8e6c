#pragma once

#include "app/base/BackgroundWorkers.h"
#include "app/model/AppError.h"
#include "app/model/AppHarnesses.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "app/model/AppModelDependencies.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppSpeechModel.h"
#include "app/model/AudioInputDevice.h"
#include "app/model/CapturePermissionState.h"
#include "app/model/ChunkedTranscriptionError.h"
#include "app/model/CodexInstallState.h"
#include "app/model/LibrarySearchIndex.h"
#include "app/model/AppRecording.h"
#include "app/model/SessionListWriter.h"
#include "app/model/SpeechModelReadiness.h"
#include "app/model/UuidOrder.h"
#include "app/readiness/RuntimeReadinessAction.h"
#include "app/readiness/RuntimeReadinessItem.h"
#include "app/readiness/RuntimeReadinessSnapshot.h"
#include "core/base/Uuid.h"
#include "core/memo/MemoHarness.h"
#include "core/memo/codex/CodexModelOption.h"
#include "core/process/SystemProcessRunner.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordedAudioChunk.h"
#include "core/records/RecordingSession.h"
#include "core/records/SourceMode.h"
#include "core/records/TranscriptDocument.h"
#include "core/text/AppLanguage.h"
#include "media/levels/AudioWaveformAnalyzer.h"
#include "media/levels/RecordingLevelPreviewResponse.h"
#include "media/capture/RecordingOutput.h"
#include "media/capture/RecordingStopFailure.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace vz {

// The one application state of the process: everything the windows and the tray show, and the
// operations that change it. Lives on the main thread; every property is read and written there.
//
// Assigning a property stores the value and notifies (its NOTIFY signal) only when the value
// differs from the current one; the side effects of an assignment (a stored choice written to
// the settings, the permission re-check timer) run either way.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isBusy READ isBusy WRITE setIsBusy NOTIFY isBusyChanged)
    Q_PROPERTY(std::optional<QString> bannerMessage READ bannerMessage WRITE setBannerMessage NOTIFY
                   bannerMessageChanged)

public:
    static constexpr const char* kWhisperModelName = AppSpeechModel::kWhisperModelName;
    static constexpr const char* kSelectedMicrophoneKey = AppReadiness::kSelectedMicrophoneKey;

    // Builds the model and runs the start-up: language, library store (falling back to a private
    // folder under the cache folder for this run), services, stored choices, the library list and
    // the first refreshes. Fails only when neither library folder can be opened; the error is the
    // storage sentence to report before any window exists.
    static std::expected<std::unique_ptr<AppModel>, QString> create(AppModelDependencies dependencies = {});

    // As create(), for the application's entry point: when storage cannot be opened at all, the
    // sentence goes to standard error and the process ends with a failure status.
    static std::unique_ptr<AppModel> createOrExit(AppModelDependencies dependencies = {});

    ~AppModel() override;

    AppLanguage appLanguage() const { return m_appLanguage; }
    const std::shared_ptr<FileStore>& fileStore() const { return m_fileStore; }
    const std::shared_ptr<CodexMemoService>& codexMemoService() const { return m_codexMemoService; }
    const std::shared_ptr<OpenCodeMemoService>& openCodeMemoService() const { return m_openCodeMemoService; }
    // The settings file the stored choices live in; the shell's own choices (taskbar, start at
    // login) use the same file.
    QSettings& userDefaults() const { return *m_userDefaults; }

    // The areas of the model, each with its own state, properties and signals.
    AppLibrary& library() { return *m_library; }
    const AppLibrary& library() const { return *m_library; }
    AppRecording& recording() { return *m_recording; }
    const AppRecording& recording() const { return *m_recording; }
    AppPlayback& playback() { return *m_playback; }
    const AppPlayback& playback() const { return *m_playback; }
    AppReadiness& readiness() { return *m_readiness; }
    const AppReadiness& readiness() const { return *m_readiness; }
    AppSpeechModel& speechModel() { return *m_speechModel; }
    const AppSpeechModel& speechModel() const { return *m_speechModel; }
    // The memo harnesses (choice, one model list and one install each) and the memo at the end
    // of the road.
    AppHarnesses& harnesses() { return *m_harnesses; }
    const AppHarnesses& harnesses() const { return *m_harnesses; }
    AppMemos& memos() { return *m_memos; }
    const AppMemos& memos() const { return *m_memos; }

    // What only the model holds: the busy flag and the banner.
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& bannerMessage() const { return m_bannerMessage; }
    void setIsBusy(bool value);
    // A message replaces the one shown (a later step of the same work has the last word); none
    // answers it, and the next alert waiting behind it takes its place.
    void setBannerMessage(const std::optional<QString>& value);
    // An alert that must be read whatever else is said: shown now when no banner is, else after
    // every alert before it has been answered. Nothing replaces it, and the same text never waits
    // twice. Faults found at launch and a lost microphone come this way.
    void queueBannerMessage(const QString& message);

    // Called once, on the main thread, when a long action ends; with the error nothing else
    // reported.
    using BusyFinish = std::function<void(std::optional<AppError>)>;
    // Runs one long user action: `operation` starts it and calls its finish when it is over.
    // isBusy stays true while any action runs; each end saves the list.
    void runBusy(const std::function<void(BusyFinish)>& operation);

    // Writes one changed session into the library (replacing the one with its id, or first when
    // new) and saves the whole list; a session deleted during this run is never written back.
    // The save runs on the list's writer thread; a failure comes back as the storage banner.
    void updateSession(const RecordingSession& session);
    // Waits until every save of the list asked for so far is on disk (the exit does this too).
    void flushSessionSaves();

    // Seconds to show for a session: while the selected session records, its running time.
    double displayDuration(const RecordingSession& session) const;
    // The model's clock: the system's, or the one a test injects.
    DateTime now() const { return m_clock(); }

    // The state of the areas as the model showed it before they stood on their own; the views
    // that still read it through the model use these, each forwards to its area.
    const std::vector<vz::RecordingSession>& sessions() const { return m_library->sessions(); }
    const std::optional<vz::Uuid>& selectedSessionID() const { return m_library->selectedSessionID(); }
    const std::optional<vz::TranscriptDocument>& currentTranscript() const {
        return m_library->currentTranscript();
    }
    const std::optional<vz::MemoArtifact>& currentMemo() const { return m_library->currentMemo(); }
    const std::vector<vz::AudioInputDevice>& audioInputs() const { return m_readiness->audioInputs(); }
    const QString& selectedMicrophoneID() const { return m_readiness->selectedMicrophoneID(); }
    vz::SourceMode selectedSourceMode() const { return m_readiness->selectedSourceMode(); }
    const vz::CapturePermissionState& capturePermissions() const { return m_readiness->capturePermissions(); }
    bool showPermissionGuide() const { return m_readiness->showPermissionGuide(); }
    const std::vector<double>& recordingLevels() const { return m_recording->recordingLevels(); }
    double recordingElapsed() const { return m_recording->recordingElapsed(); }
    bool isStoppingRecording() const { return m_recording->isStoppingRecording(); }
    bool isPlaybackActive() const { return m_playback->isPlaybackActive(); }
    const vz::RuntimeReadinessSnapshot& runtimeReadiness() const { return m_readiness->runtimeReadiness(); }
    // The session whose capture runs, set by the recording road for as long as it runs.
    const std::optional<vz::Uuid>& recordingSessionID() const { return m_recording->recordingSessionID(); }
    // The first transcription fetches the speech model: 0...1 while it downloads, none otherwise.
    const std::optional<double>& speechModelDownloadProgress() const {
        return m_speechModel->speechModelDownloadProgress();
    }

    void setSessions(const std::vector<vz::RecordingSession>& value);
    void setSelectedSessionID(const std::optional<vz::Uuid>& value);
    void setCurrentTranscript(const std::optional<vz::TranscriptDocument>& value);
    void setCurrentMemo(const std::optional<vz::MemoArtifact>& value);
    void setSelectedMicrophoneID(const QString& value);
    void setSelectedSourceMode(vz::SourceMode value);
    void setCapturePermissions(const vz::CapturePermissionState& value);
    void setShowPermissionGuide(bool value);
    void setRecordingLevels(const std::vector<double>& value) { m_recording->setRecordingLevels(value); }
    void setSelectedAudioWaveform(const std::vector<double>& value);
    void setRecordingElapsed(double value) { m_recording->setRecordingElapsed(value); }
    void setIsStoppingRecording(bool value) { m_recording->setIsStoppingRecording(value); }
    void setPlaybackSessionID(const std::optional<vz::Uuid>& value);
    void setPlaybackCurrentTime(double value);
    void setPlaybackDuration(double value);
    void setIsPlaybackActive(bool value);
    void setRecordingSessionID(const std::optional<vz::Uuid>& value) {
        m_recording->setRecordingSessionID(value);
    }
    void setSpeechModelDownloadProgress(const std::optional<double>& value);
    void setKeepsCodexInstallGuideVisible(bool value) {
        m_harnesses->install(MemoHarness::codex).setKeepsGuideVisible(value);
    }

    // The library's operations (see AppLibrary).
    // The session of selectedSessionID, when it is in the list.
    std::optional<RecordingSession> selectedSession() const;
    // Every tag of the library's memos, trimmed, in display order; libraryTagsChanged follows it.
    const std::vector<std::string>& libraryTags() const { return m_library->libraryTags(); }
    const LibrarySearchIndex& librarySearchIndex() const { return m_library->librarySearchIndex(); }
    // Whether the session passes the library's search text and tag filter (none: every tag).
    bool sessionMatchesLibraryQuery(const RecordingSession& session, const QString& query,
                                    const std::optional<QString>& selectedFilter) const;
    // Selects a session (or nothing) and loads its transcript, memo and waveform again. Playback
    // of another session stops.
    void select(const std::optional<Uuid>& sessionId);
    bool canDeleteSession(const RecordingSession& session) const;
    // Removes the session from the library and its folder from the disk; failures go to the
    // banner. Sessions being recorded, or being stopped while selected, are left alone.
    void deleteSession(const Uuid& sessionId);
    // Shows the library's folder in the file manager.
    void revealLocalStorage();
    // The banner when no file manager opened the library's folder.
    static QString storageFolderUnopenedMessage(const QString& folder, AppLanguage language);

    // The readiness area's operations (see AppReadiness).
    void refreshAudioInputs();
    void refreshPermissions();
    void refreshRuntimeReadiness();
    // A microphone mode needs a real microphone; the System Default entry alone is not one.
    bool canRecordWithCurrentSetup() const;

    // The playback of the selected session's audio (see AppPlayback).
    void togglePlayback();
    // Moves to `fraction` (0...1, clamped; NaN counts as 0) of the audio; never starts playing.
    void seekPlayback(double fraction);

    // The recording road (see AppRecording). A start is refused while a capture runs, whatever
    // is selected.
    bool canStartRecording() const;
    bool canStopRecording() const;
    void startRecording() { m_recording->startRecording(); }
    void stopRecording() { m_recording->stopRecording(); }
    // The chunk state of the recording being transcribed.
    const std::optional<Uuid>& activeChunkSessionID() const {
        return m_recording->chunks().activeSessionID();
    }
    const std::map<std::int64_t, RecordedAudioChunk>& recordingChunks() const {
        return m_recording->chunks().recordingChunks();
    }
    const std::map<std::int64_t, TranscriptDocument>& chunkTranscripts() const {
        return m_recording->chunks().chunkTranscripts();
    }
    // Hands a model download's progress to speechModelDownloadProgress, at most four changes a
    // second; `finished` clears it when the load has ended. Made on the main thread; both may be
    // called from any thread.
    using SpeechModelDownloadObserver = AppSpeechModel::DownloadObserver;
    SpeechModelDownloadObserver speechModelDownloadObserver();
    // "Downloading the speech model… N%".
    static QString speechModelDownloadMessage(double progress, AppLanguage language);

    // The memo harnesses' and memos' operations (see AppHarnesses and AppMemos).
    bool shouldShowMemoHarnessInstallGuide() const { return m_harnesses->shouldShowInstallGuide(); }
    void processSelectedSession() { m_memos->processSelectedSession(); }
    void retryCodexMemo() { m_memos->retryMemo(); }

signals:
    void isBusyChanged();
    void bannerMessageChanged();
    // Re-emitted from the areas for the views that still listen on the model.
    void sessionsChanged();
    void selectedSessionIDChanged();
    void currentTranscriptChanged();
    void currentMemoChanged();
    void audioInputsChanged();
    void selectedSourceModeChanged();
    void capturePermissionsChanged();
    void showPermissionGuideChanged();
    void recordingLevelsChanged();
    void selectedAudioWaveformChanged();
    void recordingElapsedChanged();
    void isStoppingRecordingChanged();
    void playbackSessionIDChanged();
    void playbackCurrentTimeChanged();
    void playbackDurationChanged();
    void isPlaybackActiveChanged();
    void runtimeReadinessChanged();
    void recordingSessionIDChanged();
    void speechModelDownloadProgressChanged();
    // After each rebuild of the search index (a session's search text or tags may have changed),
    // and when the set of tags changed.
    void librarySearchIndexChanged();
    void libraryTagsChanged();

private:
    AppModel(AppModelDependencies dependencies, AppLanguage language, std::shared_ptr<FileStore> store,
             std::optional<QString> storageBanner);

    template <class T> void assign(T& member, const T& value, void (AppModel::*changed)()) {
        if (member == value) {
            member = value;
            return;
        }
        member = value;
        emit(this->*changed)();
    }

    // The settings file the stored choices live in when none is passed in:
    // $XDG_CONFIG_HOME/VuzadAdoze/VuzadAdoze.ini.
    static std::shared_ptr<QSettings> standardUserDefaults();
    void makeServices(AppModelDependencies& dependencies);
    // The library area, its signals forwarded as the model's own.
    void makeLibrary(const AppModelDependencies& dependencies);
    // The readiness and playback areas, their signals forwarded as the model's own.
    void makeReadinessAndPlayback(AppModelDependencies& dependencies);
    // The memo areas, their signals forwarded as the model's own.
    void makeMemoAreas(const AppModelDependencies& dependencies);
    // The recording road, its signals forwarded as the model's own.
    void makeRecording();

    const AppLanguage m_appLanguage;

    // The runners outlive the services that hold a reference to them.
    std::shared_ptr<SystemProcessRunner> m_ffmpegRunner;
    std::unique_ptr<SystemProcessRunner> m_codexRunner;
    std::unique_ptr<SystemProcessRunner> m_openCodeRunner;

    std::shared_ptr<FileStore> m_fileStore;
    std::shared_ptr<AudioCaptureService> m_recorder;
    std::shared_ptr<SpeechProcessing> m_speechProcessor;
    std::shared_ptr<CodexMemoService> m_codexMemoService;
    std::shared_ptr<OpenCodeMemoService> m_openCodeMemoService;
    std::shared_ptr<MemoGenerating> m_memoGenerator;
    std::shared_ptr<MemoGenerating> m_openCodeMemoGenerator;
    std::shared_ptr<QSettings> m_userDefaults;

    AppModelDependencies::Clock m_clock;
    RepeatingTimerFactory m_timerFactory;
    // Made first: the speech service built with the model reports its downloads there.
    std::unique_ptr<AppSpeechModel> m_speechModel;
    std::unique_ptr<AppPlayback> m_playback;

    bool m_isBusy{false};
    std::optional<QString> m_bannerMessage;
    // Whether the banner shown came through queueBannerMessage, and the alerts waiting behind it.
    bool m_bannerIsQueued = false;
    std::deque<QString> m_queuedBanners;

    int m_busyActionCount = 0;
    // Destroyed before everything but the readiness workers, so the exit writes every queued save
    // while the rest still exists.
    std::unique_ptr<SessionListWriter> m_sessionListWriter;
    // The list, the selection, the search index and deletion.
    std::unique_ptr<AppLibrary> m_library;

    // The recording road: start, chunks, stop and finalisation, start-up recovery.
    std::unique_ptr<AppRecording> m_recording;

    // Sound server and readiness. Its readiness checks still winding down end with it: declared after
    // everything they use, so they end first.
    std::unique_ptr<AppReadiness> m_readiness;

    // The memo areas.
    std::unique_ptr<AppHarnesses> m_harnesses;
    std::unique_ptr<AppMemos> m_memos;
};

} // namespace vz
