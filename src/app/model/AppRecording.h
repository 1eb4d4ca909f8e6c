#pragma once

#include "app/base/BackgroundWorkers.h"
#include "app/model/AppChunkTranscription.h"
#include "app/model/AppError.h"
#include "app/model/AppRecordingRecovery.h"
#include "app/model/RepeatingTimer.h"
#include "core/base/IsoDateTime.h"
#include "core/base/Uuid.h"
#include "core/library/FileStoreFailure.h"
#include "core/records/ProcessingState.h"
#include "core/records/RecordingSession.h"
#include "core/records/SourceMode.h"
#include "core/text/AppLanguage.h"
#include "media/capture/AudioCaptureError.h"
#include "media/capture/RecordingOutput.h"
#include "media/capture/RecordingStopFailure.h"
#include "media/levels/RecordingLevelPreviewResponse.h"

#include <QObject>
#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vz {

class AppLibrary;
class AppMemos;
class AppPlayback;
class AppReadiness;
class AudioCaptureService;
class FileStore;
class SpeechProcessing;
class SystemProcessRunner;

// The recording road: the start of a capture with its meter and clock, the chunks transcribed
// while it runs, the stop with the finished transcript, the failures on the way, and the sessions
// a closed app left half-way. The memo that follows the transcript is asked of the memos' area.
// Lives on the main thread.
class AppRecording : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<double> recordingLevels READ recordingLevels WRITE setRecordingLevels NOTIFY
                   recordingLevelsChanged)
    Q_PROPERTY(double recordingElapsed READ recordingElapsed WRITE setRecordingElapsed NOTIFY
                   recordingElapsedChanged)
    Q_PROPERTY(bool isStoppingRecording READ isStoppingRecording WRITE setIsStoppingRecording NOTIFY
                   isStoppingRecordingChanged)
    Q_PROPERTY(std::optional<vz::Uuid> recordingSessionID READ recordingSessionID WRITE setRecordingSessionID
                   NOTIFY recordingSessionIDChanged)

public:
    // Called once, on the main thread, when a long action ends; with the error nothing else
    // reported.
    using BusyFinish = std::function<void(std::optional<AppError>)>;
    using FinalizeResult = AppChunkTranscription::FinalizeResult;

    static constexpr std::size_t kRecordingLevelCount = 64;
    static constexpr double kRestingRecordingLevel = 0.08;

    // What the road asks of the rest of the application: the banner and the busy flag. The model
    // is the host in the program; a test can stand in for it to build the area alone.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void showBanner(const QString& message) = 0;
        virtual bool isBusy() const = 0;
        // Runs one long user action: `operation` starts it and calls its finish when it is over.
        virtual void runBusy(const std::function<void(BusyFinish)>& operation) = 0;
    };

    // The areas the road works with: the library holds its sessions, readiness says what may be
    // recorded from, playback stops for a capture, and the memos' area takes the transcript on.
    struct Areas {
        AppLibrary& library;
        AppReadiness& readiness;
        AppPlayback& playback;
        AppMemos& memos;
    };

    struct Services {
        std::shared_ptr<AudioCaptureService> recorder;
        std::shared_ptr<SpeechProcessing> speech;
        std::shared_ptr<FileStore> store;
        std::shared_ptr<SystemProcessRunner> ffmpegRunner;
        RepeatingTimerFactory timerFactory;
        std::function<DateTime()> clock;
    };

    AppRecording(std::unique_ptr<Host> host, Areas areas, AppLanguage language, Services services);
    ~AppRecording() override;

    const std::vector<double>& recordingLevels() const { return m_recordingLevels; }
    double recordingElapsed() const { return m_recordingElapsed; }
    bool isStoppingRecording() const { return m_isStoppingRecording; }
    void setRecordingLevels(const std::vector<double>& value);
    void setRecordingElapsed(double value);
    void setIsStoppingRecording(bool value);
    // The session whose capture runs, set by the road for as long as it runs.
    const std::optional<Uuid>& recordingSessionID() const { return m_recordingSessionID; }
    void setRecordingSessionID(const std::optional<Uuid>& value);

    // The gates. A start is refused while a capture runs or any long action does, whatever is
    // selected; a stop needs a running capture not already being stopped.
    bool canStartRecording() const;
    bool canStopRecording() const;
    // Seconds to show for a session: while the selected or recording session records, its
    // running time.
    double displayDuration(const RecordingSession& session) const;

    AppChunkTranscription& chunks() { return *m_chunks; }
    const AppChunkTranscription& chunks() const { return *m_chunks; }
    AppRecordingRecovery& recovery() { return *m_recovery; }

    void startRecording();
    void stopRecording();

    // "Recording " and the instant as a medium date and short time in the language's locale.
    static QString defaultTitle(DateTime date, AppLanguage language);
    static QString statusRecordingStarted(AppLanguage language);
    static QString statusCapturing(const QString& microphoneName, AppLanguage language);
    static QString statusRecordingCouldNotStart(AppLanguage language);
    static QString statusStopping(AppLanguage language);
    static QString statusRecordingSaved(AppLanguage language);
    // The sentence of a recording that broke while it ran (sound server gone, stream ended, disk
    // full, a file that cannot be written); none for an error without such a fault.
    static std::optional<QString> captureFaultMessage(const AudioCaptureError& error, AppLanguage language);
    // The sentence of a failed capture start or stop: the fault's sentence when the recording
    // broke, the microphone or system-audio advice when the error names that source, else the
    // error's own sentence.
    static QString userFacingRecordingError(const AppError& error, AppLanguage language);
    static QString microphoneUnavailableMessage(AppLanguage language);
    static QString systemAudioUnavailableMessage(AppLanguage language);

signals:
    void recordingLevelsChanged();
    void recordingElapsedChanged();
    void isStoppingRecordingChanged();
    void recordingSessionIDChanged();

private:
    // What a broken recording left: its files that hold something and how long its audio is.
    // Found on the worker that stopped the capture.
    struct KeptAudio {
        std::optional<std::string> original;
        std::optional<std::string> normalized;
        std::optional<double> seconds;
    };
    static KeptAudio keptAudio(const std::expected<RecordingOutput, RecordingStopFailure>& stopped);

    void runStartSequence(SourceMode mode, BusyFinish finish);
    void startCapture(const RecordingSession& session, SourceMode mode, BusyFinish finish);
    void captureStartEnded(RecordingSession session, std::expected<void, AudioCaptureError> started,
                           BusyFinish finish);
    void captureStopEnded(RecordingSession session,
                          std::expected<RecordingOutput, RecordingStopFailure> stopped, KeptAudio kept,
                          BusyFinish finish);
    // The capture broke while recording: the session fails at once and the capture is stopped
    // as at a normal stop, so what it wrote is finished and kept.
    void captureFailedWhileRecording(const Uuid& sessionId, const AudioCaptureError& error);
    void captureStopAfterFailure(RecordingSession session, const QString& sentence,
                                 std::expected<RecordingOutput, RecordingStopFailure> stopped, KeptAudio kept,
                                 BusyFinish finish);
    // Writes a session whose capture failed with the files it kept, the chunks it finished
    // queued for transcription.
    void endFailedCapture(RecordingSession session, const RecordingOutput* output, const KeptAudio& kept,
                          const QString& sentence);
    void appendRecordingLevel(double level);
    void startRecordingTimer(const Uuid& sessionId);
    void tickRecordingTimer(const Uuid& sessionId);
    void stopRecordingTimer();
    void finishTranscription(RecordingSession session, FinalizeResult result, BusyFinish finish);
    void failTranscription(RecordingSession session, const QString& sentence, BusyFinish finish);
    // The session with `id` as the library holds it now.
    const RecordingSession* librarySession(const Uuid& id) const;
    bool isDeleted(const Uuid& id) const;

    template <class T> void assign(T& member, const T& value, void (AppRecording::*changed)()) {
        if (member == value) {
            member = value;
            return;
        }
        member = value;
        emit(this->*changed)();
    }

    std::unique_ptr<Host> m_host;
    Areas m_areas;
    const AppLanguage m_language;
    Services m_services;

    std::vector<double> m_recordingLevels;
    double m_recordingElapsed{0};
    bool m_isStoppingRecording{false};
    std::optional<Uuid> m_recordingSessionID;
    std::unique_ptr<RepeatingTimer> m_recordingTimer;
    RecordingLevelPreviewResponse m_recordingLevelResponse;
    // A capture failure that arrived before its start came back.
    std::optional<std::pair<Uuid, AudioCaptureError>> m_pendingCaptureFailure;

    std::unique_ptr<AppChunkTranscription> m_chunks;
    std::unique_ptr<AppRecordingRecovery> m_recovery;
    // Last: stopped and joined before anything they use goes away.
    BackgroundWorkers<AppRecording> m_workers;
};

} // namespace vz
