#pragma once

#include "app/model/AppError.h"
#include "app/model/AppModelDependencies.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/AppSpeechModel.h"
#include "app/model/AudioInputDevice.h"
#include "app/model/CapturePermissionState.h"
#include "app/model/ChunkedTranscriptionError.h"
#include "app/model/CodexInstallState.h"
#include "app/model/LibrarySearchIndex.h"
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
    static constexpr std::size_t kRecordingLevelCount = 64;
    static constexpr double kRestingRecordingLevel = 0.08;
    static constexpr const char* kWhisperModelName = "large-v3-v20240930_626MB";
    static constexpr int kWaveformLevelCount = AppPlayback::kWaveformLevelCount;

    // The stored choices' settings keys.
    static constexpr const char* kCodexMemoModelKey = "VuzadAdoze.codexMemoModel";
    static constexpr const char* kOpenCodeMemoModelKey = "VuzadAdoze.openCodeMemoModel";
    static constexpr const char* kMemoHarnessKey = "VuzadAdoze.memoHarness";
    static constexpr const char* kSelectedMicrophoneKey = "VuzadAdoze.selectedMicrophoneID";
    static constexpr const char* kSelectedSourceModeKey = "VuzadAdoze.selectedSourceMode";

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
    bool canSaveSessionList() const { return !m_sessionListSaveBlocked; }

    const std::vector<vz::RecordingSession>& sessions() const { return m_sessions; }
    const std::optional<vz::Uuid>& selectedSessionID() const { return m_selectedSessionID; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& bannerMessage() const { return m_bannerMessage; }
    const std::optional<vz::TranscriptDocument>& currentTranscript() const { return m_currentTranscript; }
    const std::optional<vz::MemoArtifact>& currentMemo() const { return m_currentMemo; }
    const std::vector<vz::AudioInputDevice>& audioInputs() const { return m_readiness->audioInputs(); }
    const std::vector<vz::CodexModelOption>& codexModelOptions() const { return m_codexModelOptions; }
    bool isCodexModelCatalogLoading() const { return m_isCodexModelCatalogLoading; }
    const std::optional<QString>& codexModelCatalogErrorMessage() const {
        return m_codexModelCatalogErrorMessage;
    }
    const std::vector<vz::CodexModelOption>& openCodeModelOptions() const { return m_openCodeModelOptions; }
    bool isOpenCodeModelCatalogLoading() const { return m_isOpenCodeModelCatalogLoading; }
    const std::optional<QString>& openCodeModelCatalogErrorMessage() const {
        return m_openCodeModelCatalogErrorMessage;
    }
    const QString& selectedCodexMemoModelID() const { return m_selectedCodexMemoModelID; }
    const QString& selectedOpenCodeMemoModelID() const { return m_selectedOpenCodeMemoModelID; }
    vz::MemoHarness selectedMemoHarness() const { return m_selectedMemoHarness; }
    const QString& selectedMicrophoneID() const { return m_selectedMicrophoneID; }
    vz::SourceMode selectedSourceMode() const { return m_selectedSourceMode; }
    const vz::CapturePermissionState& capturePermissions() const { return m_readiness->capturePermissions(); }
    bool showPermissionGuide() const { return m_readiness->showPermissionGuide(); }
    const std::vector<double>& recordingLevels() const { return m_recordingLevels; }
    const std::vector<double>& selectedAudioWaveform() const { return m_playback->selectedAudioWaveform(); }
    double recordingElapsed() const { return m_recordingElapsed; }
    bool isStoppingRecording() const { return m_isStoppingRecording; }
    const std::optional<vz::Uuid>& playbackSessionID() const { return m_playback->playbackSessionID(); }
    double playbackCurrentTime() const { return m_playback->playbackCurrentTime(); }
    double playbackDuration() const { return m_playback->playbackDuration(); }
    bool isPlaybackActive() const { return m_playback->isPlaybackActive(); }
    const vz::RuntimeReadinessSnapshot& runtimeReadiness() const { return m_readiness->runtimeReadiness(); }
    const vz::CodexInstallState& codexInstallState() const { return m_codexInstallState; }
    const vz::CodexInstallState& openCodeInstallState() const { return m_openCodeInstallState; }
    bool keepsCodexInstallGuideVisible() const { return m_keepsCodexInstallGuideVisible; }
    bool keepsOpenCodeInstallGuideVisible() const { return m_keepsOpenCodeInstallGuideVisible; }
    bool isCodexInstallConfirmationPresented() const { return m_isCodexInstallConfirmationPresented; }
    bool isOpenCodeInstallConfirmationPresented() const { return m_isOpenCodeInstallConfirmationPresented; }

    void setSessions(const std::vector<vz::RecordingSession>& value);
    void setSelectedSessionID(const std::optional<vz::Uuid>& value);
    void setIsBusy(bool value);
    void setBannerMessage(const std::optional<QString>& value);
    void setCurrentTranscript(const std::optional<vz::TranscriptDocument>& value);
    void setCurrentMemo(const std::optional<vz::MemoArtifact>& value);
    void setAudioInputs(const std::vector<vz::AudioInputDevice>& value);
    void setCodexModelOptions(const std::vector<vz::CodexModelOption>& value);
    void setIsCodexModelCatalogLoading(bool value);
    void setCodexModelCatalogErrorMessage(const std::optional<QString>& value);
    void setOpenCodeModelOptions(const std::vector<vz::CodexModelOption>& value);
    void setIsOpenCodeModelCatalogLoading(bool value);
    void setOpenCodeModelCatalogErrorMessage(const std::optional<QString>& value);
    void setSelectedCodexMemoModelID(const QString& value);
    void setSelectedOpenCodeMemoModelID(const QString& value);
    void setSelectedMemoHarness(vz::MemoHarness value);
    void setSelectedMicrophoneID(const QString& value);
    void setSelectedSourceMode(vz::SourceMode value);
    void setCapturePermissions(const vz::CapturePermissionState& value);
    void setShowPermissionGuide(bool value);
    void setRecordingLevels(const std::vector<double>& value);
    void setSelectedAudioWaveform(const std::vector<double>& value);
    void setRecordingElapsed(double value);
    void setIsStoppingRecording(bool value);
    void setPlaybackSessionID(const std::optional<vz::Uuid>& value);
    void setPlaybackCurrentTime(double value);
    void setPlaybackDuration(double value);
    void setIsPlaybackActive(bool value);
    void setRuntimeReadiness(const vz::RuntimeReadinessSnapshot& value);
    void setCodexInstallState(const vz::CodexInstallState& value);
    void setOpenCodeInstallState(const vz::CodexInstallState& value);
    void setKeepsCodexInstallGuideVisible(bool value);
    void setKeepsOpenCodeInstallGuideVisible(bool value);
    void setIsCodexInstallConfirmationPresented(bool value);
    void setIsOpenCodeInstallConfirmationPresented(bool value);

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
    const std::map<Uuid, MemoArtifact, UuidOrder>& memoCache() const { return m_memoCache; }
    const LibrarySearchIndex& librarySearchIndex() const { return m_librarySearchIndex; }
    const std::set<Uuid>& deletedSessionIDs() const { return m_deletedSessionIDs; }
    // The session of selectedSessionID, when it is in the list.
    std::optional<RecordingSession> selectedSession() const;
    // Every tag of the library's memos, trimmed, in display order; libraryTagsChanged follows it.
    const std::vector<std::string>& libraryTags() const { return m_librarySearchIndex.tags; }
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
    const std::optional<vz::Uuid>& recordingSessionID() const { return m_recordingSessionID; }
    void setRecordingSessionID(const std::optional<vz::Uuid>& value);
    // The microphone's access is granted in the desktop's sound settings, so the guide always
    // shows; system audio has nothing to ask for and the guide shows only while it is missing.
    void requestMicrophoneAccess(std::optional<QRect> sourceFrameInScreen);
    void requestScreenRecordingAccess(std::optional<QRect> sourceFrameInScreen);
    // The assistant those requests present, for the view that hosts its card in our own window.
    PermissionAssisting* permissionAssistant() const { return m_readiness->permissionAssistant(); }

    // The recording road: start and stop of the capture, with its chunk transcription, the
    // finished transcript and the memo that follows.
    void startRecording();
    void stopRecording();
    // Accepts one finished chunk of the recording `sessionId` once and queues its transcription
    // behind every chunk accepted before it. Called by the capture's chunk callback and the stop.
    void enqueueRecordedChunk(const RecordedAudioChunk& chunk, const Uuid& sessionId);
    // The chunk state of the recording being transcribed.
    const std::optional<Uuid>& activeChunkSessionID() const { return m_activeChunkSessionID; }
    const std::map<std::int64_t, RecordedAudioChunk>& recordingChunks() const { return m_recordingChunks; }
    const std::map<std::int64_t, TranscriptDocument>& chunkTranscripts() const { return m_chunkTranscripts; }
    const std::vector<std::string>& chunkProcessingFailures() const { return m_chunkProcessingFailures; }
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

    // "Recording " and the instant as a medium date and short time in the language's locale.
    static QString defaultTitle(DateTime date, AppLanguage language);
    static QString statusRecordingStarted(AppLanguage language);
    static QString statusCapturing(const QString& microphoneName, AppLanguage language);
    static QString statusRecordingCouldNotStart(AppLanguage language);
    static QString statusStopping(AppLanguage language);
    static QString statusRecordingSaved(AppLanguage language);
    static QString statusCaptureFailed(AppLanguage language);
    // The status of a recording that broke or was cut off and kept its audio so far.
    static QString statusRecordingInterrupted(AppLanguage language);
    // The sentence of a recording that broke while it ran (sound server gone, stream ended, disk
    // full, a file that cannot be written); none for an error without such a fault.
    static std::optional<QString> captureFaultMessage(const AudioCaptureError& error, AppLanguage language);
    // The sentence of a failed capture start or stop: the fault's sentence when the recording
    // broke, the microphone or system-audio advice when the error names that source, else the
    // error's own sentence.
    static QString userFacingRecordingError(const AppError& error, AppLanguage language);
    static QString microphoneUnavailableMessage(AppLanguage language);
    static QString systemAudioUnavailableMessage(AppLanguage language);
    // The sentence of a session the app left half-way when it closed, by the state it was left in.
    static QString interruptedSessionMessage(ProcessingState state, AppLanguage language);
    // The same for a recording of which no audio reached the disk.
    static QString interruptedRecordingWithoutAudioMessage(AppLanguage language);
    // "Downloading the speech model… N%".
    static QString speechModelDownloadMessage(double progress, AppLanguage language);
    // The banner when no file manager opened the library's folder.
    static QString storageFolderUnopenedMessage(const QString& folder, AppLanguage language);
    // One document of the chunk transcripts in chunk order: segments and speaker turns sorted by
    // start (stable), the largest speaker count, the non-blank RTTM texts joined.
    static TranscriptDocument mergeChunkTranscripts(const std::vector<TranscriptDocument>& documents,
                                                    const Uuid& sessionId, const std::string& languageHint);

    // Memo harnesses: model lists, installs and the actions of the readiness rows.
    QString selectedOpenCodeMemoModelName() const;
    bool shouldShowMemoHarnessInstallGuide() const;
    RuntimeReadinessItem selectedMemoHarnessReadinessItem() const;
    void refreshCodexModelCatalogIfNeeded();
    void refreshCodexModelCatalog();
    void refreshOpenCodeModelCatalogIfNeeded();
    void refreshOpenCodeModelCatalog();
    void performRuntimeReadinessAction(RuntimeReadinessAction action);
    void installCodexCLI();
    void installOpenCodeCLI();
    void installMemoHarness(MemoHarness harness);
    void confirmCodexInstall();
    void confirmOpenCodeInstall();

    // Runs the whole road again for the selected session from its audio, or only its memo.
    void processSelectedSession();
    void retryCodexMemo();

    // Shows a new transcript when it belongs to the selected session; otherwise reloads the
    // selection's files.
    void setCurrentTranscript(const TranscriptDocument& transcript, const Uuid& sessionId);
    // The end of every road that has a saved transcript: asks the harness for the memo, saves it,
    // names the session and its audio after the memo's title and marks it complete. A failure
    // leaves the session memoFailed. `finish` is called once, on the main thread, when it is over.
    void runMemoTail(const RecordingSession& session, const TranscriptDocument& transcript,
                     MemoHarness harness, BusyFinish finish);

    // The npm command an install of the harness's tool runs, as its confirmation shows it; none
    // while npm's global folder is still being asked for after an install request.
    std::optional<QString> memoHarnessInstallCommand(MemoHarness harness) const;

    // The model asked for when the Codex list cannot say better, and the OpenCode choices the
    // model check prefers.
    static constexpr std::string_view kPreferredOpenCodeMemoModelID = "openai/gpt-5.2";
    static constexpr std::string_view kOpenCodeFallbackModelText = "gpt";

    // The code a transcript's language hint takes: "en", "pt" or "es".
    static std::string languageHintCode(AppLanguage language);

    // The status lines and banners of the memo harnesses and of a session's road.
    static QString statusSpeechRunning(AppLanguage language);
    static QString statusNoTranscript(AppLanguage language);
    static QString statusGeneratingMemo(MemoHarness harness, AppLanguage language);
    static QString statusRetryingMemo(MemoHarness harness, AppLanguage language);
    static QString statusMemoFinished(AppLanguage language);
    static QString statusNoMemo(AppLanguage language);
    static QString statusRetryFailed(AppLanguage language);
    static QString audioRenameFailedMessage(const AppError& error, AppLanguage language);
    static QString memoHarnessInstalledMessage(MemoHarness harness, AppLanguage language);
    static QString codexInstallNotReadyMessage(const CodexReadiness& readiness, AppLanguage language);
    static QString openCodeInstallNotReadyMessage(const OpenCodeReadiness& readiness, AppLanguage language);
    static QString codexInstallFailedMessage(const AppError& error, AppLanguage language);
    static QString openCodeInstallFailedMessage(const AppError& error, AppLanguage language);
    // "OpenCode default" in the language.
    static QString openCodeDefaultModelName(AppLanguage language);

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

    void afterSelectedCodexMemoModelIDAssigned();
    void afterSelectedOpenCodeMemoModelIDAssigned();
    void afterSelectedMemoHarnessAssigned();
    void afterSelectedMicrophoneIDAssigned();
    void afterSelectedSourceModeAssigned();

    void makeServices(AppModelDependencies& dependencies);
    void takeProviders(AppModelDependencies& dependencies);
    // The readiness and playback areas, their signals forwarded as the model's own.
    void makeReadinessAndPlayback(AppModelDependencies& dependencies);
    void restoreStoredChoices();
    // The list of the library; an unreadable list is set aside and gives the banner's text.
    std::optional<QString> loadLibrary();
    // Every save of the whole list goes through here, so a list that could not be set aside at
    // start is never replaced. A failed save puts the storage sentence into the banner.
    void saveSessionList();
    void replaceSessions(std::vector<vz::RecordingSession>&& value);
    // Hands a failure of the writer thread to the banner, built by `message` on the main thread.
    SessionListWriter::FailureHandler bannerOnFailure(QString (*message)(const AppError&, AppLanguage));
    void applyWarmedMemos(const std::map<Uuid, MemoArtifact, UuidOrder>& memos);
    void cancelTask(std::optional<std::stop_source>& task);
    // The search form of the last query and tag filter, so one keystroke folds each once.
    const std::u16string& foldedQuery(const QString& query) const;
    const std::u16string& foldedFilter(const QString& filter) const;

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

    AppModelDependencies::CodexInstallProvider m_codexInstallProvider;
    AppModelDependencies::OpenCodeInstallProvider m_openCodeInstallProvider;
    AppModelDependencies::CodexModelCatalogProvider m_codexModelCatalogProvider;
    AppModelDependencies::OpenCodeModelCatalogProvider m_openCodeModelCatalogProvider;
    AppModelDependencies::Clock m_clock;
    RepeatingTimerFactory m_timerFactory;
    // Made first: the speech service built with the model reports its downloads there.
    std::unique_ptr<AppSpeechModel> m_speechModel;
    std::unique_ptr<AppPlayback> m_playback;

    std::vector<vz::RecordingSession> m_sessions;
    std::optional<vz::Uuid> m_selectedSessionID;
    bool m_isBusy{false};
    std::optional<QString> m_bannerMessage;
    std::optional<vz::TranscriptDocument> m_currentTranscript;
    std::optional<vz::MemoArtifact> m_currentMemo;
    std::vector<vz::CodexModelOption> m_codexModelOptions;
    bool m_isCodexModelCatalogLoading{false};
    std::optional<QString> m_codexModelCatalogErrorMessage;
    std::vector<vz::CodexModelOption> m_openCodeModelOptions;
    bool m_isOpenCodeModelCatalogLoading{false};
    std::optional<QString> m_openCodeModelCatalogErrorMessage;
    QString m_selectedCodexMemoModelID;
    QString m_selectedOpenCodeMemoModelID;
    vz::MemoHarness m_selectedMemoHarness{vz::MemoHarness::codex};
    QString m_selectedMicrophoneID;
    vz::SourceMode m_selectedSourceMode{vz::SourceMode::microphoneAndSystem};
    std::vector<double> m_recordingLevels{std::vector<double>(kRecordingLevelCount, kRestingRecordingLevel)};
    double m_recordingElapsed{0};
    bool m_isStoppingRecording{false};
    vz::CodexInstallState m_codexInstallState;
    vz::CodexInstallState m_openCodeInstallState;
    bool m_keepsCodexInstallGuideVisible{false};
    bool m_keepsOpenCodeInstallGuideVisible{false};
    bool m_isCodexInstallConfirmationPresented{false};
    bool m_isOpenCodeInstallConfirmationPresented{false};

    // Working state of the workflows.
    std::unique_ptr<RepeatingTimer> m_recordingTimer;
    // Running background work; requesting a stop cancels it.
    std::optional<std::stop_source> m_codexInstallTask;
    std::optional<std::stop_source> m_openCodeInstallTask;
    std::optional<std::stop_source> m_libraryMetadataTask;
    std::optional<std::stop_source> m_chunkProcessingTask;
    RecordingLevelPreviewResponse m_recordingLevelResponse;
    std::map<Uuid, MemoArtifact, UuidOrder> m_memoCache;
    LibrarySearchIndex m_librarySearchIndex;
    // The index entry of each place in `m_sessions` as of the last rebuild, with the id it was
    // made for: a keystroke's pass over the list finds entries by place instead of searching the
    // index's tree 10,000 times.
    std::vector<std::pair<Uuid, const LibrarySearchEntry*>> m_librarySearchEntryAt;
    std::optional<Uuid> m_activeChunkSessionID;
    std::map<std::int64_t, RecordedAudioChunk> m_recordingChunks;
    std::map<std::int64_t, TranscriptDocument> m_chunkTranscripts;
    std::vector<std::string> m_chunkProcessingFailures;
    std::set<Uuid> m_deletedSessionIDs;
    bool m_sessionListSaveBlocked = false;
    int m_busyActionCount = 0;
    AppModelDependencies::FolderOpener m_folderOpener;
    AppModelDependencies::MemoLoader m_memoLoader;
    mutable std::optional<std::pair<QString, std::u16string>> m_lastFoldedQuery;
    mutable std::optional<std::pair<QString, std::u16string>> m_lastFoldedFilter;
    // Destroyed before everything but the readiness workers, so the exit writes every queued save
    // while the rest still exists.
    std::unique_ptr<SessionListWriter> m_sessionListWriter;

    // The recording road.
    struct ChunkJob {
        std::uint64_t sequence = 0;
        RecordedAudioChunk chunk;
        Uuid sessionId;
        std::string languageHint;
        std::stop_source cancel;
    };
    using FinalizeResult =
        std::expected<TranscriptDocument, std::variant<ChunkedTranscriptionError, AppError>>;
    void runStartSequence(SourceMode mode, BusyFinish finish);
    void captureStartEnded(RecordingSession session, std::expected<void, AudioCaptureError> started,
                           BusyFinish finish);
    void captureStopEnded(RecordingSession session,
                          std::expected<RecordingOutput, RecordingStopFailure> stopped,
                          std::optional<double> keptSeconds, BusyFinish finish);
    // The capture broke while recording: the session fails at once and the capture is stopped
    // as at a normal stop, so what it wrote is finished and kept.
    void captureFailedWhileRecording(const Uuid& sessionId, const AudioCaptureError& error);
    void captureStopAfterFailure(RecordingSession session, const QString& sentence,
                                 std::expected<RecordingOutput, RecordingStopFailure> stopped,
                                 std::optional<double> keptSeconds, BusyFinish finish);
    // Writes a session whose capture failed with the files it kept, the chunks it finished
    // queued for transcription.
    void endFailedCapture(RecordingSession session, const RecordingOutput* kept,
                          std::optional<double> keptSeconds, const QString& sentence);
    void appendRecordingLevel(double level);
    void startRecordingTimer(const Uuid& sessionId);
    void tickRecordingTimer(const Uuid& sessionId);
    void stopRecordingTimer();
    void resetChunkProcessing(const Uuid& sessionId);
    bool chunkJobIsCurrent(const Uuid& sessionId) const;
    void runNextChunkJob();
    void chunkJobEnded(const ChunkJob& job);
    void chunkJobFailed(const ChunkJob& job, const AppError& error);
    // Writes the chunk's transcript off the main thread, in order with the library's folder
    // removals, then ends the job.
    void saveChunkTranscriptThenEnd(const ChunkJob& job, const TranscriptDocument& document);
    void chunkJobFinished(const ChunkJob& job);
    // Calls `then` once every chunk job accepted so far has ended.
    void afterChunkJobs(std::function<void()> then);
    void finalizeChunkedTranscript(const RecordingSession& session, std::function<void(FinalizeResult)> then);
    void finishTranscription(RecordingSession session, FinalizeResult result, BusyFinish finish);
    // Sessions a closed app left in the middle of their road become failed, their audio kept.
    void recoverInterruptedSessions();
    // Off the main thread: mixes a recovered recording's sources when no playable mix exists,
    // then sets its audio paths and its duration from what plays.
    void settleRecoveredAudio(const RecordingSession& session);

    std::deque<ChunkJob> m_chunkJobs;
    bool m_chunkJobRunning = false;
    std::uint64_t m_chunkJobsAccepted = 0;
    std::uint64_t m_chunkJobsEnded = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> m_chunkJobWaiters;

    // Sound server and readiness.
    std::optional<vz::Uuid> m_recordingSessionID;
    // A capture failure that arrived before its start came back.
    std::optional<std::pair<Uuid, AudioCaptureError>> m_pendingCaptureFailure;
    // Its readiness checks still winding down end with it: declared after everything they use,
    // so they end first.
    std::unique_ptr<AppReadiness> m_readiness;

    // Memo harnesses: model lists, installs, memo generation, retry and reprocessing.
    // A step of a workflow that runs on a worker thread and hands back what the main thread does
    // with its result; that is dropped when the work was stopped or the model is gone.
    using MainThreadStep = std::function<void(AppModel&)>;
    using BackgroundWork = std::function<MainThreadStep(std::stop_token)>;
    std::stop_source startBackgroundWork(BackgroundWork work);
    void takeMemoHarnessProviders(AppModelDependencies& dependencies);
    // Each calls `then` (when given) on the main thread once its load has ended, or at once when
    // it starts none.
    void loadModelCatalog(MemoHarness harness, std::function<void()> then);
    void loadModelCatalogIfNeeded(MemoHarness harness, std::function<void()> then);
    void validateSelectedCodexMemoModel();
    void validateSelectedOpenCodeMemoModel();
    void queryNpmInstallPlan(MemoHarness harness);
    void startInstall(MemoHarness harness);
    // Neither an error nor a not-ready text: the tool is ready.
    void finishInstall(MemoHarness harness, const std::optional<AppError>& error,
                       const std::optional<QString>& notReadyText);
    void openURL(const QString& address);
    using MemoResult = std::expected<MemoArtifact, MemoGenerationError>;
    void memoModelIDForGeneration(MemoHarness harness, std::function<void(std::string)> then);
    void generateMemo(const TranscriptDocument& transcript, MemoHarness harness,
                      std::function<void(MemoResult)> then);
    void setCurrentMemo(const MemoArtifact& memo, const Uuid& sessionId);
    RecordingSession applyGeneratedMetadata(const MemoArtifact& memo, const RecordingSession& session);
    void memoTail(RecordingSession session, const TranscriptDocument& transcript, MemoHarness harness,
                  QString failureLine, BusyFinish finish);
    // Ends a road: the session takes the failure, its sentence and line, and the banner the sentence.
    void reportRoadFailure(RecordingSession& session, ProcessingState state, const QString& line,
                           const AppError& error);

    AppModelDependencies::NpmInstallPlanProvider m_npmInstallPlanProvider;
    std::optional<NpmInstallPlan> m_codexInstallPlan;
    std::optional<NpmInstallPlan> m_openCodeInstallPlan;
    std::optional<std::stop_source> m_codexInstallPlanTask;
    std::optional<std::stop_source> m_openCodeInstallPlanTask;
    // Declared last: stopped and joined before anything they use goes away.
    std::vector<std::pair<std::jthread, std::shared_ptr<std::atomic<bool>>>> m_memoWorkers;
};

} // namespace vz
