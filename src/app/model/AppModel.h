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
    Q_PROPERTY(
        std::vector<vz::RecordingSession> sessions READ sessions WRITE setSessions NOTIFY sessionsChanged)
    Q_PROPERTY(std::optional<vz::Uuid> selectedSessionID READ selectedSessionID WRITE setSelectedSessionID
                   NOTIFY selectedSessionIDChanged)
    Q_PROPERTY(bool isBusy READ isBusy WRITE setIsBusy NOTIFY isBusyChanged)
    Q_PROPERTY(std::optional<QString> bannerMessage READ bannerMessage WRITE setBannerMessage NOTIFY
                   bannerMessageChanged)
    Q_PROPERTY(std::optional<vz::TranscriptDocument> currentTranscript READ currentTranscript WRITE
                   setCurrentTranscript NOTIFY currentTranscriptChanged)
    Q_PROPERTY(std::optional<vz::MemoArtifact> currentMemo READ currentMemo WRITE setCurrentMemo NOTIFY
                   currentMemoChanged)
    Q_PROPERTY(std::vector<vz::AudioInputDevice> audioInputs READ audioInputs WRITE setAudioInputs NOTIFY
                   audioInputsChanged)
    Q_PROPERTY(std::vector<vz::CodexModelOption> codexModelOptions READ codexModelOptions WRITE
                   setCodexModelOptions NOTIFY codexModelOptionsChanged)
    Q_PROPERTY(bool isCodexModelCatalogLoading READ isCodexModelCatalogLoading WRITE
                   setIsCodexModelCatalogLoading NOTIFY isCodexModelCatalogLoadingChanged)
    Q_PROPERTY(std::optional<QString> codexModelCatalogErrorMessage READ codexModelCatalogErrorMessage WRITE
                   setCodexModelCatalogErrorMessage NOTIFY codexModelCatalogErrorMessageChanged)
    Q_PROPERTY(std::vector<vz::CodexModelOption> openCodeModelOptions READ openCodeModelOptions WRITE
                   setOpenCodeModelOptions NOTIFY openCodeModelOptionsChanged)
    Q_PROPERTY(bool isOpenCodeModelCatalogLoading READ isOpenCodeModelCatalogLoading WRITE
                   setIsOpenCodeModelCatalogLoading NOTIFY isOpenCodeModelCatalogLoadingChanged)
    Q_PROPERTY(std::optional<QString> openCodeModelCatalogErrorMessage READ openCodeModelCatalogErrorMessage
                   WRITE setOpenCodeModelCatalogErrorMessage NOTIFY openCodeModelCatalogErrorMessageChanged)
    Q_PROPERTY(QString selectedCodexMemoModelID READ selectedCodexMemoModelID WRITE
                   setSelectedCodexMemoModelID NOTIFY selectedCodexMemoModelIDChanged)
    Q_PROPERTY(QString selectedOpenCodeMemoModelID READ selectedOpenCodeMemoModelID WRITE
                   setSelectedOpenCodeMemoModelID NOTIFY selectedOpenCodeMemoModelIDChanged)
    Q_PROPERTY(vz::MemoHarness selectedMemoHarness READ selectedMemoHarness WRITE setSelectedMemoHarness
                   NOTIFY selectedMemoHarnessChanged)
    Q_PROPERTY(QString selectedMicrophoneID READ selectedMicrophoneID WRITE setSelectedMicrophoneID NOTIFY
                   selectedMicrophoneIDChanged)
    Q_PROPERTY(vz::SourceMode selectedSourceMode READ selectedSourceMode WRITE setSelectedSourceMode NOTIFY
                   selectedSourceModeChanged)
    Q_PROPERTY(vz::CapturePermissionState capturePermissions READ capturePermissions WRITE
                   setCapturePermissions NOTIFY capturePermissionsChanged)
    Q_PROPERTY(bool showPermissionGuide READ showPermissionGuide WRITE setShowPermissionGuide NOTIFY
                   showPermissionGuideChanged)
    Q_PROPERTY(std::vector<double> recordingLevels READ recordingLevels WRITE setRecordingLevels NOTIFY
                   recordingLevelsChanged)
    Q_PROPERTY(std::vector<double> selectedAudioWaveform READ selectedAudioWaveform WRITE
                   setSelectedAudioWaveform NOTIFY selectedAudioWaveformChanged)
    Q_PROPERTY(double recordingElapsed READ recordingElapsed WRITE setRecordingElapsed NOTIFY
                   recordingElapsedChanged)
    Q_PROPERTY(bool isStoppingRecording READ isStoppingRecording WRITE setIsStoppingRecording NOTIFY
                   isStoppingRecordingChanged)
    Q_PROPERTY(std::optional<vz::Uuid> playbackSessionID READ playbackSessionID WRITE setPlaybackSessionID
                   NOTIFY playbackSessionIDChanged)
    Q_PROPERTY(double playbackCurrentTime READ playbackCurrentTime WRITE setPlaybackCurrentTime NOTIFY
                   playbackCurrentTimeChanged)
    Q_PROPERTY(double playbackDuration READ playbackDuration WRITE setPlaybackDuration NOTIFY
                   playbackDurationChanged)
    Q_PROPERTY(
        bool isPlaybackActive READ isPlaybackActive WRITE setIsPlaybackActive NOTIFY isPlaybackActiveChanged)
    Q_PROPERTY(vz::RuntimeReadinessSnapshot runtimeReadiness READ runtimeReadiness WRITE setRuntimeReadiness
                   NOTIFY runtimeReadinessChanged)
    Q_PROPERTY(vz::CodexInstallState codexInstallState READ codexInstallState WRITE setCodexInstallState
                   NOTIFY codexInstallStateChanged)
    Q_PROPERTY(vz::CodexInstallState openCodeInstallState READ openCodeInstallState WRITE
                   setOpenCodeInstallState NOTIFY openCodeInstallStateChanged)
    Q_PROPERTY(bool keepsCodexInstallGuideVisible READ keepsCodexInstallGuideVisible WRITE
                   setKeepsCodexInstallGuideVisible NOTIFY keepsCodexInstallGuideVisibleChanged)
    Q_PROPERTY(bool keepsOpenCodeInstallGuideVisible READ keepsOpenCodeInstallGuideVisible WRITE
                   setKeepsOpenCodeInstallGuideVisible NOTIFY keepsOpenCodeInstallGuideVisibleChanged)
    Q_PROPERTY(bool isCodexInstallConfirmationPresented READ isCodexInstallConfirmationPresented WRITE
                   setIsCodexInstallConfirmationPresented NOTIFY isCodexInstallConfirmationPresentedChanged)
    Q_PROPERTY(
        bool isOpenCodeInstallConfirmationPresented READ isOpenCodeInstallConfirmationPresented WRITE
            setIsOpenCodeInstallConfirmationPresented NOTIFY isOpenCodeInstallConfirmationPresentedChanged)
    Q_PROPERTY(std::optional<double> speechModelDownloadProgress READ speechModelDownloadProgress WRITE
                   setSpeechModelDownloadProgress NOTIFY speechModelDownloadProgressChanged)
    Q_PROPERTY(std::optional<vz::Uuid> recordingSessionID READ recordingSessionID WRITE setRecordingSessionID
                   NOTIFY recordingSessionIDChanged)

public:
    static constexpr std::size_t kRecordingLevelCount = AppRecording::kRecordingLevelCount;
    static constexpr double kRestingRecordingLevel = AppRecording::kRestingRecordingLevel;
    static constexpr const char* kWhisperModelName = AppSpeechModel::kWhisperModelName;
    static constexpr int kWaveformLevelCount = AppPlayback::kWaveformLevelCount;

    // The stored choices' settings keys.
    static constexpr const char* kCodexMemoModelKey = AppHarnesses::kCodexMemoModelKey;
    static constexpr const char* kOpenCodeMemoModelKey = AppHarnesses::kOpenCodeMemoModelKey;
    static constexpr const char* kMemoHarnessKey = AppHarnesses::kMemoHarnessKey;
    static constexpr const char* kSelectedMicrophoneKey = AppReadiness::kSelectedMicrophoneKey;
    static constexpr const char* kSelectedSourceModeKey = AppReadiness::kSelectedSourceModeKey;

    // Builds the model and runs the start-up: language, library store (falling back to a private
    // folder under the cache folder for this run), services, stored choices, the library list and
    // the first refreshes. Fails only when neither library folder can be opened; the error is the
    // storage sentence to report before any window exists.
    static std::expected<std::unique_ptr<AppModel>, QString> create(AppModelDependencies dependencies = {});

    // As create(), for the application's entry point: when storage cannot be opened at all, the
    // sentence goes to standard error and the process ends with a failure status.
    static std::unique_ptr<AppModel> createOrExit(AppModelDependencies dependencies = {});

    ~AppModel() override;

    // The settings file the stored choices live in when none is passed in; the shell's own
    // choices (taskbar, start at login) use the same file.
    static std::shared_ptr<QSettings> standardUserDefaults();

    AppLanguage appLanguage() const { return m_appLanguage; }
    const std::shared_ptr<FileStore>& fileStore() const { return m_fileStore; }
    const std::shared_ptr<AudioCaptureService>& recorder() const { return m_recorder; }
    const std::shared_ptr<SpeechProcessing>& speechProcessor() const { return m_speechProcessor; }
    const std::shared_ptr<CodexMemoService>& codexMemoService() const { return m_codexMemoService; }
    const std::shared_ptr<OpenCodeMemoService>& openCodeMemoService() const { return m_openCodeMemoService; }
    const std::shared_ptr<MemoGenerating>& memoGenerator() const { return m_memoGenerator; }
    const std::shared_ptr<MemoGenerating>& openCodeMemoGenerator() const { return m_openCodeMemoGenerator; }
    QSettings& userDefaults() const { return *m_userDefaults; }
    // False when an unreadable library list could not be set aside: the list is then not saved
    // for the rest of the run, so the unreadable file is never replaced.
    bool canSaveSessionList() const { return m_library->canSaveSessionList(); }

    const std::vector<vz::RecordingSession>& sessions() const { return m_library->sessions(); }
    const std::optional<vz::Uuid>& selectedSessionID() const { return m_library->selectedSessionID(); }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& bannerMessage() const { return m_bannerMessage; }
    const std::optional<vz::TranscriptDocument>& currentTranscript() const {
        return m_library->currentTranscript();
    }
    const std::optional<vz::MemoArtifact>& currentMemo() const { return m_library->currentMemo(); }
    const std::vector<vz::AudioInputDevice>& audioInputs() const { return m_readiness->audioInputs(); }
    // The harness properties forward to the harnesses' area, one catalog and one install each.
    const std::vector<vz::CodexModelOption>& codexModelOptions() const { return codexCatalog().options(); }
    bool isCodexModelCatalogLoading() const { return codexCatalog().isLoading(); }
    const std::optional<QString>& codexModelCatalogErrorMessage() const {
        return codexCatalog().errorMessage();
    }
    const std::vector<vz::CodexModelOption>& openCodeModelOptions() const {
        return openCodeCatalog().options();
    }
    bool isOpenCodeModelCatalogLoading() const { return openCodeCatalog().isLoading(); }
    const std::optional<QString>& openCodeModelCatalogErrorMessage() const {
        return openCodeCatalog().errorMessage();
    }
    const QString& selectedCodexMemoModelID() const { return codexCatalog().selectedModelID(); }
    const QString& selectedOpenCodeMemoModelID() const { return openCodeCatalog().selectedModelID(); }
    vz::MemoHarness selectedMemoHarness() const { return m_harnesses->selectedHarness(); }
    const QString& selectedMicrophoneID() const { return m_readiness->selectedMicrophoneID(); }
    vz::SourceMode selectedSourceMode() const { return m_readiness->selectedSourceMode(); }
    const vz::CapturePermissionState& capturePermissions() const { return m_readiness->capturePermissions(); }
    bool showPermissionGuide() const { return m_readiness->showPermissionGuide(); }
    const std::vector<double>& recordingLevels() const { return m_recording->recordingLevels(); }
    const std::vector<double>& selectedAudioWaveform() const { return m_playback->selectedAudioWaveform(); }
    double recordingElapsed() const { return m_recording->recordingElapsed(); }
    bool isStoppingRecording() const { return m_recording->isStoppingRecording(); }
    const std::optional<vz::Uuid>& playbackSessionID() const { return m_playback->playbackSessionID(); }
    double playbackCurrentTime() const { return m_playback->playbackCurrentTime(); }
    double playbackDuration() const { return m_playback->playbackDuration(); }
    bool isPlaybackActive() const { return m_playback->isPlaybackActive(); }
    const vz::RuntimeReadinessSnapshot& runtimeReadiness() const { return m_readiness->runtimeReadiness(); }
    const vz::CodexInstallState& codexInstallState() const { return codexInstall().state(); }
    const vz::CodexInstallState& openCodeInstallState() const { return openCodeInstall().state(); }
    bool keepsCodexInstallGuideVisible() const { return codexInstall().keepsGuideVisible(); }
    bool keepsOpenCodeInstallGuideVisible() const { return openCodeInstall().keepsGuideVisible(); }
    bool isCodexInstallConfirmationPresented() const { return codexInstall().isConfirmationPresented(); }
    bool isOpenCodeInstallConfirmationPresented() const {
        return openCodeInstall().isConfirmationPresented();
    }

    void setSessions(const std::vector<vz::RecordingSession>& value);
    void setSelectedSessionID(const std::optional<vz::Uuid>& value);
    void setIsBusy(bool value);
    // A message replaces the one shown (a later step of the same work has the last word); none
    // answers it, and the next alert waiting behind it takes its place.
    void setBannerMessage(const std::optional<QString>& value);
    // An alert that must be read whatever else is said: shown now when no banner is, else after
    // every alert before it has been answered. Nothing replaces it, and the same text never waits
    // twice. Faults found at launch and a lost microphone come this way.
    void queueBannerMessage(const QString& message);
    void setCurrentTranscript(const std::optional<vz::TranscriptDocument>& value);
    void setCurrentMemo(const std::optional<vz::MemoArtifact>& value);
    void setAudioInputs(const std::vector<vz::AudioInputDevice>& value);
    void setCodexModelOptions(const std::vector<vz::CodexModelOption>& value) {
        codexCatalog().setOptions(value);
    }
    void setIsCodexModelCatalogLoading(bool value) { codexCatalog().setIsLoading(value); }
    void setCodexModelCatalogErrorMessage(const std::optional<QString>& value) {
        codexCatalog().setErrorMessage(value);
    }
    void setOpenCodeModelOptions(const std::vector<vz::CodexModelOption>& value) {
        openCodeCatalog().setOptions(value);
    }
    void setIsOpenCodeModelCatalogLoading(bool value) { openCodeCatalog().setIsLoading(value); }
    void setOpenCodeModelCatalogErrorMessage(const std::optional<QString>& value) {
        openCodeCatalog().setErrorMessage(value);
    }
    void setSelectedCodexMemoModelID(const QString& value) { codexCatalog().setSelectedModelID(value); }
    void setSelectedOpenCodeMemoModelID(const QString& value) { openCodeCatalog().setSelectedModelID(value); }
    void setSelectedMemoHarness(vz::MemoHarness value) { m_harnesses->setSelectedHarness(value); }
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
    void setRuntimeReadiness(const vz::RuntimeReadinessSnapshot& value);
    void setCodexInstallState(const vz::CodexInstallState& value) { codexInstall().setState(value); }
    void setOpenCodeInstallState(const vz::CodexInstallState& value) { openCodeInstall().setState(value); }
    void setKeepsCodexInstallGuideVisible(bool value) { codexInstall().setKeepsGuideVisible(value); }
    void setKeepsOpenCodeInstallGuideVisible(bool value) { openCodeInstall().setKeepsGuideVisible(value); }
    void setIsCodexInstallConfirmationPresented(bool value) {
        codexInstall().setIsConfirmationPresented(value);
    }
    void setIsOpenCodeInstallConfirmationPresented(bool value) {
        openCodeInstall().setIsConfirmationPresented(value);
    }

    // One sentence for any error in `language`.
    static QString userFacingError(const AppError& error, AppLanguage language);
    static QString userFacingError(const ChunkedTranscriptionError& error, AppLanguage language);
    // "Storage failed: " and the error's sentence, in `language`.
    static QString storageFailedMessage(const AppError& error, AppLanguage language);

    // Writes one changed session into the library (replacing the one with its id, or first when
    // new) and saves the whole list; a session deleted during this run is never written back.
    // The save runs on the list's writer thread; a failure comes back as the storage banner.
    void updateSession(const RecordingSession& session);

    // Called once, on the main thread, when a long action ends; with the error nothing else
    // reported.
    using BusyFinish = std::function<void(std::optional<AppError>)>;
    // Runs one long user action: `operation` starts it and calls its finish when it is over.
    // isBusy stays true while any action runs; each end saves the list.
    void runBusy(const std::function<void(BusyFinish)>& operation);

    // Waits until every save of the list asked for so far is on disk (the exit does this too).
    void flushSessionSaves();

    // The library.
    AppLibrary& library() { return *m_library; }
    const AppLibrary& library() const { return *m_library; }
    const std::map<Uuid, MemoArtifact, UuidOrder>& memoCache() const { return m_library->memoCache(); }
    const LibrarySearchIndex& librarySearchIndex() const { return m_library->librarySearchIndex(); }
    const std::set<Uuid>& deletedSessionIDs() const { return m_library->deletedSessionIDs(); }
    // The session of selectedSessionID, when it is in the list.
    std::optional<RecordingSession> selectedSession() const;
    // Every tag of the library's memos, trimmed, in display order; libraryTagsChanged follows it.
    const std::vector<std::string>& libraryTags() const { return m_library->libraryTags(); }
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

    // Seconds to show for a session: while the selected session records, its running time.
    double displayDuration(const RecordingSession& session) const;
    // The model's clock: the system's, or the one a test injects.
    DateTime now() const { return m_clock(); }

    static LibrarySearchEntry librarySearchEntry(const RecordingSession& session, const MemoArtifact* memo,
                                                 AppLanguage language);
    // "Recording could not be deleted: " and the error's sentence, in `language`.
    static QString recordingDeletionFailedMessage(const AppError& error, AppLanguage language);

    // The readiness providers' defaults (see AppReadiness).
    static constexpr std::chrono::milliseconds kOpenCodeReadinessLimit =
        AppReadiness::kOpenCodeReadinessLimit;
    static CodexReadiness codexReadinessWithTimeout(CodexMemoService& service, AppLanguage language,
                                                    std::stop_token stop);
    static OpenCodeReadiness
    openCodeReadinessWithTimeout(OpenCodeMemoService& service, AppLanguage language, std::stop_token stop,
                                 std::chrono::milliseconds limit = kOpenCodeReadinessLimit);
    static bool isWhisperModelCached(const std::string& modelName);
    static bool isSpeakerModelCached();
    // The speech models' cache folder of one hub repository ("organisation/name").
    static std::filesystem::path huggingFaceModelRepoCache(std::string_view repositoryId);

    // The permissions and microphones as the sound-server monitor last saw them; without a monitor
    // no sound server is assumed.
    CapturePermissionState currentCapturePermissions() const;
    std::vector<AudioInputDevice> currentAudioInputs(AppLanguage language) const;

    // The areas of the model, each with its own state; the functions below forward to them.
    AppPlayback& playback() { return *m_playback; }
    const AppPlayback& playback() const { return *m_playback; }
    AppReadiness& readiness() { return *m_readiness; }
    const AppReadiness& readiness() const { return *m_readiness; }
    AppSpeechModel& speechModel() { return *m_speechModel; }
    const AppSpeechModel& speechModel() const { return *m_speechModel; }

    // Operations of the workflows that build on this state.
    void refreshAudioInputs();
    void refreshPermissions();
    void startPermissionActivationObserver();
    void refreshSelectedSidecars();
    void loadLibraryMemoMetadata();
    void warmLibraryMemoMetadata();
    void rebuildLibrarySearchIndex();
    // Works out one session's entry again in place; false when the whole index must be rebuilt.
    bool refreshLibrarySearchEntry(std::size_t place);
    void refreshSelectedWaveform();

    // Drops the selected session's waveform and any read of it still running.
    void clearSelectedWaveform();

    // Playback of the selected session's audio.
    void togglePlayback();
    // Moves to `fraction` (0...1, clamped; NaN counts as 0) of the audio; never starts playing.
    void seekPlayback(double fraction);
    void pausePlayback();
    void stopPlayback();
    // "Audio could not be played: " and the error's sentence, in `language`.
    static QString audioPlaybackFailedMessage(const AppError& error, AppLanguage language);
    void refreshRuntimeReadiness();

    // The recording gates. A start is refused while a capture runs, whatever is selected; a
    // microphone mode needs a real microphone, the System Default entry alone is not one.
    bool canStartRecording() const;
    bool canStopRecording() const;
    bool canRecordWithCurrentSetup() const;
    bool hasRequiredAudioInput(SourceMode mode) const;
    // The session whose capture runs, set by the recording road for as long as it runs.
    const std::optional<vz::Uuid>& recordingSessionID() const { return m_recording->recordingSessionID(); }
    void setRecordingSessionID(const std::optional<vz::Uuid>& value) {
        m_recording->setRecordingSessionID(value);
    }
    // The microphone's access is granted in the desktop's sound settings, so the guide always
    // shows; system audio has nothing to ask for and the guide shows only while it is missing.
    void requestMicrophoneAccess(std::optional<QRect> sourceFrameInScreen);
    void requestScreenRecordingAccess(std::optional<QRect> sourceFrameInScreen);
    // The assistant those requests present, for the view that hosts its card in our own window.
    PermissionAssisting* permissionAssistant() const { return m_readiness->permissionAssistant(); }

    // The recording road: start and stop of the capture, with its chunk transcription, the
    // finished transcript and the memo that follows.
    AppRecording& recording() { return *m_recording; }
    const AppRecording& recording() const { return *m_recording; }
    void startRecording() { m_recording->startRecording(); }
    void stopRecording() { m_recording->stopRecording(); }
    // Accepts one finished chunk of the recording `sessionId` once and queues its transcription
    // behind every chunk accepted before it. Called by the capture's chunk callback and the stop.
    void enqueueRecordedChunk(const RecordedAudioChunk& chunk, const Uuid& sessionId) {
        m_recording->chunks().enqueue(chunk, sessionId);
    }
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
    const std::vector<std::string>& chunkProcessingFailures() const {
        return m_recording->chunks().failures();
    }
    // The first transcription fetches the speech model: 0...1 while it downloads, none otherwise.
    const std::optional<double>& speechModelDownloadProgress() const {
        return m_speechModel->speechModelDownloadProgress();
    }
    void setSpeechModelDownloadProgress(const std::optional<double>& value);
    // Hands a model download's progress to speechModelDownloadProgress, at most four changes a
    // second; `finished` clears it when the load has ended. Made on the main thread; both may be
    // called from any thread.
    using SpeechModelDownloadObserver = AppSpeechModel::DownloadObserver;
    SpeechModelDownloadObserver speechModelDownloadObserver();

    // The recording road's texts (see AppRecording).
    static QString defaultTitle(DateTime date, AppLanguage language) {
        return AppRecording::defaultTitle(date, language);
    }
    static QString statusRecordingInterrupted(AppLanguage language) {
        return AppRecording::statusRecordingInterrupted(language);
    }
    static QString interruptedRecordingWithoutAudioMessage(AppLanguage language) {
        return AppRecording::interruptedRecordingWithoutAudioMessage(language);
    }
    // "Downloading the speech model… N%".
    static QString speechModelDownloadMessage(double progress, AppLanguage language);
    // The banner when no file manager opened the library's folder.
    static QString storageFolderUnopenedMessage(const QString& folder, AppLanguage language);
    static TranscriptDocument mergeChunkTranscripts(const std::vector<TranscriptDocument>& documents,
                                                    const Uuid& sessionId, const std::string& languageHint) {
        return AppChunkTranscription::mergeChunkTranscripts(documents, sessionId, languageHint);
    }

    // The memo harnesses (choice, model lists, installs) and the memo at the end of the road;
    // the members below forward to them.
    AppHarnesses& harnesses() { return *m_harnesses; }
    const AppHarnesses& harnesses() const { return *m_harnesses; }
    AppMemos& memos() { return *m_memos; }
    const AppMemos& memos() const { return *m_memos; }

    QString selectedOpenCodeMemoModelName() const { return openCodeCatalog().selectedModelName(); }
    bool shouldShowMemoHarnessInstallGuide() const { return m_harnesses->shouldShowInstallGuide(); }
    RuntimeReadinessItem selectedMemoHarnessReadinessItem() const {
        return m_harnesses->selectedReadinessItem();
    }
    void refreshCodexModelCatalogIfNeeded() { codexCatalog().loadIfNeeded(); }
    void refreshCodexModelCatalog() { codexCatalog().load(); }
    void refreshOpenCodeModelCatalogIfNeeded() { openCodeCatalog().loadIfNeeded(); }
    void refreshOpenCodeModelCatalog() { openCodeCatalog().load(); }
    void performRuntimeReadinessAction(RuntimeReadinessAction action) {
        m_harnesses->performReadinessAction(action);
    }
    void installCodexCLI() { codexInstall().request(); }
    void installOpenCodeCLI() { openCodeInstall().request(); }
    void installMemoHarness(MemoHarness harness) { m_harnesses->installHarness(harness); }
    void confirmCodexInstall() { codexInstall().confirm(); }
    void confirmOpenCodeInstall() { openCodeInstall().confirm(); }
    // The npm command an install of the harness's tool runs, as its confirmation shows it; none
    // while npm's global folder is still being asked for after an install request.
    std::optional<QString> memoHarnessInstallCommand(MemoHarness harness) const {
        return m_harnesses->install(harness).installCommand();
    }

    void processSelectedSession() { m_memos->processSelectedSession(); }
    void retryCodexMemo() { m_memos->retryMemo(); }
    void setCurrentTranscript(const TranscriptDocument& transcript, const Uuid& sessionId) {
        m_memos->showTranscript(transcript, sessionId);
    }
    void runMemoTail(const RecordingSession& session, const TranscriptDocument& transcript,
                     MemoHarness harness, BusyFinish finish) {
        m_memos->runMemoTail(session, transcript, harness, AppMemos::statusNoMemo(m_appLanguage),
                             std::move(finish));
    }

    static std::string languageHintCode(AppLanguage language) { return AppMemos::languageHintCode(language); }
    static QString statusSpeechRunning(AppLanguage language) {
        return AppMemos::statusSpeechRunning(language);
    }
    static QString statusNoTranscript(AppLanguage language) { return AppMemos::statusNoTranscript(language); }
    static QString statusGeneratingMemo(MemoHarness harness, AppLanguage language) {
        return AppMemos::statusGeneratingMemo(harness, language);
    }
    static QString statusNoMemo(AppLanguage language) { return AppMemos::statusNoMemo(language); }
    static QString codexInstallFailedMessage(const AppError& error, AppLanguage language) {
        return HarnessInstall::failedMessage(MemoHarness::codex, error, language);
    }

signals:
    void sessionsChanged();
    void selectedSessionIDChanged();
    void isBusyChanged();
    void bannerMessageChanged();
    void currentTranscriptChanged();
    void currentMemoChanged();
    void audioInputsChanged();
    void codexModelOptionsChanged();
    void isCodexModelCatalogLoadingChanged();
    void codexModelCatalogErrorMessageChanged();
    void openCodeModelOptionsChanged();
    void isOpenCodeModelCatalogLoadingChanged();
    void openCodeModelCatalogErrorMessageChanged();
    void selectedCodexMemoModelIDChanged();
    void selectedOpenCodeMemoModelIDChanged();
    void selectedMemoHarnessChanged();
    void selectedMicrophoneIDChanged();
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
    void codexInstallStateChanged();
    void openCodeInstallStateChanged();
    void keepsCodexInstallGuideVisibleChanged();
    void keepsOpenCodeInstallGuideVisibleChanged();
    void isCodexInstallConfirmationPresentedChanged();
    void isOpenCodeInstallConfirmationPresentedChanged();
    void recordingSessionIDChanged();
    void memoHarnessInstallCommandChanged();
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

    void makeServices(AppModelDependencies& dependencies);
    void takeProviders(AppModelDependencies& dependencies);
    // The library area, its signals forwarded as the model's own.
    void makeLibrary(const AppModelDependencies& dependencies);
    // The readiness and playback areas, their signals forwarded as the model's own.
    void makeReadinessAndPlayback(AppModelDependencies& dependencies);
    void restoreStoredChoices();
    // The list of the library; an unreadable list is set aside and gives the banner's text.
    std::optional<QString> loadLibrary();
    // Every save of the whole list goes through here (see AppLibrary).
    void saveSessionList();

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
    void makeMemoAreas(const AppModelDependencies& dependencies);
    HarnessCatalog& codexCatalog() { return m_harnesses->catalog(MemoHarness::codex); }
    const HarnessCatalog& codexCatalog() const { return m_harnesses->catalog(MemoHarness::codex); }
    HarnessCatalog& openCodeCatalog() { return m_harnesses->catalog(MemoHarness::opencode); }
    const HarnessCatalog& openCodeCatalog() const { return m_harnesses->catalog(MemoHarness::opencode); }
    HarnessInstall& codexInstall() { return m_harnesses->install(MemoHarness::codex); }
    const HarnessInstall& codexInstall() const { return m_harnesses->install(MemoHarness::codex); }
    HarnessInstall& openCodeInstall() { return m_harnesses->install(MemoHarness::opencode); }
    const HarnessInstall& openCodeInstall() const { return m_harnesses->install(MemoHarness::opencode); }
    std::unique_ptr<AppHarnesses> m_harnesses;
    std::unique_ptr<AppMemos> m_memos;
};

} // namespace vz
