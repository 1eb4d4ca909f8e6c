/*
 * Drives a recording from its start to a finished transcript, all on the main thread.
 * startRecording checks the gates and readiness, inserts a new session into the library, saves the
 * list and only then starts the capture on a background worker. While the capture runs, its level,
 * chunk and failure callbacks are posted back to the main thread, where they feed the meter, the
 * chunk transcription and the failure path, and a repeating timer writes the elapsed time into the
 * library. stopRecording, or a failure during capture, stops the recorder on a worker. The result
 * becomes either a recorded session whose chunks are finalized into a transcript for the memos'
 * area, or a failed session that keeps whatever audio was written. m_recordingSessionID and
 * m_isStoppingRecording together gate every start and stop.
 */
#include "app/model/AppRecording.h"

#include "app/base/AppLog.h"
#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppMemos.h"
#include "app/model/AppPlayback.h"
#include "app/model/AppReadiness.h"
#include "app/model/KeptAudioFiles.h"
#include "core/library/FileStore.h"
#include "core/text/DateFormat.h"
#include "core/text/TextCatalog.h"
#include "media/capture/AudioCaptureService.h"
#include "media/speech/SpeechProcessing.h"

#include <QPointer>

#include <algorithm>
#include <chrono>

namespace vz {

namespace {

// Interval handed to the repeating timer. Each tick recomputes the elapsed time from the session's
// start rather than adding this step, so the value only sets how often the shown time refreshes.
constexpr double kRecordingClockSeconds = 0.25;

} // namespace

// ---- Texts ----

QString AppRecording::defaultTitle(DateTime date, AppLanguage language) {
    // The date uses the medium style and the time the short style, both in the language's locale.
    // The result fills the catalog phrase under the key "date".
    const std::string when =
        formatDate(date, language, DateFormatStyle::mediumStyle, DateFormatStyle::shortStyle);
    return QString::fromStdString(
        TextCatalog::phrase(AppPhrase::defaultRecordingTitle, language, {{"date", when}}));
}

// Written into a fresh session before its capture has been asked to start.
QString AppRecording::statusRecordingStarted(AppLanguage language) {
    return AppLocalization::value(AppText::recordingStarted, language);
}

// Shown once the capture runs. captureStartEnded passes the listed name of the selected input, or
// the localized system-default name.
QString AppRecording::statusCapturing(const QString& microphoneName, AppLanguage language) {
    const std::string microphone = microphoneName.toStdString();
    return QString::fromStdString(
        TextCatalog::phrase(AppPhrase::capturingMicrophone, language, {{"microphone", microphone}}));
}

// Status of a session whose save or capture start failed; the reason itself goes into the error
// message.
QString AppRecording::statusRecordingCouldNotStart(AppLanguage language) {
    return AppLocalization::value(AppText::recordingCouldNotStart, language);
}

// Status while the recorder is being stopped, both at a normal stop and after a failure during
// recording.
QString AppRecording::statusStopping(AppLanguage language) {
    return AppLocalization::value(AppText::recordingStopping, language);
}

// Status written when a stop succeeds, just before the session moves on to transcribing.
QString AppRecording::statusRecordingSaved(AppLanguage language) {
    return AppLocalization::value(AppText::recordingSaved, language);
}

// Maps the four run-time faults to their own sentences. Fault::none leaves the switch and gives
// nullopt, and so does any value the switch does not list.
std::optional<QString> AppRecording::captureFaultMessage(const AudioCaptureError& error,
                                                         AppLanguage language) {
    switch (error.fault()) {
    case AudioCaptureError::Fault::none:
        break;
    case AudioCaptureError::Fault::soundServerLost:
        return AppLocalization::value(AppText::captureSoundServerLost, language);
    case AudioCaptureError::Fault::streamEnded:
        return AppLocalization::value(AppText::captureStreamEnded, language);
    case AudioCaptureError::Fault::diskFull:
        return AppLocalization::value(AppText::captureDiskFull, language);
    case AudioCaptureError::Fault::fileWriteFailed:
        return AppLocalization::value(AppText::captureFileWriteFailed, language);
    }
    return std::nullopt;
}

QString AppRecording::microphoneUnavailableMessage(AppLanguage language) {
    return AppLocalization::value(AppText::microphoneUnavailable, language);
}

QString AppRecording::systemAudioUnavailableMessage(AppLanguage language) {
    return AppLocalization::value(AppText::systemAudioUnavailable, language);
}

// Order of precedence: a run-time fault first, then the error's case or source, then its own
// sentence. Keyword matching on the rendered text is used only for a capture error of the
// recordingFailed case, or for an error that is not a capture error at all.
QString AppRecording::userFacingRecordingError(const AppError& error, AppLanguage language) {
    if (const auto* capture = error.as<AudioCaptureError>()) {
        if (auto fault = captureFaultMessage(*capture, language)) {
            return *fault;
        }
        // The error's own case decides where it can; the words are only the fallback.
        if (capture->kind() == AudioCaptureError::Case::missingDisplay ||
            capture->source() == AudioCaptureError::Source::systemAudio) {
            return systemAudioUnavailableMessage(language);
        }
        if (capture->source() == AudioCaptureError::Source::microphone) {
            return microphoneUnavailableMessage(language);
        }
        // Only a failure the sound server did not pin on a source is left to the words: the
        // other cases say exactly what is wrong (the ffmpeg sentence speaks of "captured" audio).
        if (capture->kind() != AudioCaptureError::Case::recordingFailed) {
            return AppLocalization::localizedError(error, language);
        }
    }
    // The keywords are matched against the sentence rendered in the chosen language. A hit happens
    // only where that rendering contains the English word, in any letter case; for example,
    // "Microphone access denied" gives the microphone advice.
    const QString rendered = AppLocalization::localizedError(error, language);
    if (rendered.contains(QStringLiteral("microphone"), Qt::CaseInsensitive)) {
        return microphoneUnavailableMessage(language);
    }
    // The microphone test runs first, so a sentence that names both the microphone and the screen
    // gives the microphone advice.
    if (rendered.contains(QStringLiteral("screen"), Qt::CaseInsensitive) ||
        rendered.contains(QStringLiteral("capture"), Qt::CaseInsensitive)) {
        return systemAudioUnavailableMessage(language);
    }
    // No keyword matched, so the error's own sentence stands.
    return rendered;
}

// m_services is declared before the helpers, so it is moved in before they are built from its
// store, speech and runner. The meter starts as kRecordingLevelCount bars, all at the resting
// level.
AppRecording::AppRecording(std::unique_ptr<Host> host, Areas areas, AppLanguage language, Services services)
    : m_host(std::move(host)), m_areas(areas), m_language(language), m_services(std::move(services)),
      m_recordingLevels(kRecordingLevelCount, kRestingRecordingLevel),
      m_chunks(std::make_unique<AppChunkTranscription>(areas.library, language, m_services.store,
                                                       m_services.speech)),
      m_recovery(std::make_unique<AppRecordingRecovery>(areas.library, areas.playback, language,
                                                        m_services.store, m_services.ffmpegRunner)) {
    // A recording's title is a formatted date, and the process's first date formatter reads the
    // locale and time-zone data from disk: long enough to hold up the window when the first
    // recording starts. One made here, off the main thread, leaves that data loaded.
    m_workers.start(
        QPointer<AppRecording>(this),
        [language](std::stop_token) -> BackgroundWorkers<AppRecording>::Step {
            (void)defaultTitle(std::chrono::system_clock::now(), language);
            // The warm-up has no result, so it hands back an empty step.
            return {};
        },
        [](const std::string& cause) -> BackgroundWorkers<AppRecording>::Step {
            // A failed warm-up is only logged. The first title is then formatted when the first
            // recording starts, as usual.
            logFailure(captureLog(), "loading the date formats", cause);
            return {};
        });
}

// Ends the repeating timer so no further tick is posted toward this object while it is torn down.
AppRecording::~AppRecording() {
    stopRecordingTimer();
}

// assign stores the value and emits the change signal only when the value differs from the old
// one.
void AppRecording::setRecordingLevels(const std::vector<double>& value) {
    assign(m_recordingLevels, value, &AppRecording::recordingLevelsChanged);
}

// Written by each timer tick and reset to zero at each start.
void AppRecording::setRecordingElapsed(double value) {
    assign(m_recordingElapsed, value, &AppRecording::recordingElapsedChanged);
}

// While true, both a new start and a second stop are refused.
void AppRecording::setIsStoppingRecording(bool value) {
    assign(m_isStoppingRecording, value, &AppRecording::isStoppingRecordingChanged);
}

// Set when a capture start comes back successful, and cleared by the stop paths once the recorder
// has stopped.
void AppRecording::setRecordingSessionID(const std::optional<Uuid>& value) {
    assign(m_recordingSessionID, value, &AppRecording::recordingSessionIDChanged);
}

bool AppRecording::canStartRecording() const {
    // Refused while any long action runs, while a stop is under way, or while a capture is
    // running.
    if (m_host->isBusy() || m_isStoppingRecording || m_recordingSessionID) {
        return false;
    }
    const std::optional<RecordingSession> selected = m_areas.library.selectedSession();
    // With no selection the start is allowed; a selected session still in the recording state
    // blocks it.
    return !selected || selected->state != ProcessingState::recording;
}

// A stop is offered only for a capture whose start has come back, and only once.
bool AppRecording::canStopRecording() const {
    return m_recordingSessionID.has_value() && !m_isStoppingRecording;
}

// The running elapsed time counts only for a recording session that is selected or is the one
// being captured. max keeps the shown time from dropping below a duration the library already
// holds; for example, an elapsed 3.0 against a stored 3.25 shows 3.25.
double AppRecording::displayDuration(const RecordingSession& session) const {
    if (session.state == ProcessingState::recording &&
        (m_areas.library.selectedSessionID() == session.id || m_recordingSessionID == session.id)) {
        return std::max(m_recordingElapsed, session.duration);
    }
    return session.duration;
}

// Linear search of the library's list. It returns a pointer into that list, or null when no
// session has the id. Callers here copy the session before they update the library.
const RecordingSession* AppRecording::librarySession(const Uuid& id) const {
    const auto& sessions = m_areas.library.sessions();
    const auto found =
        std::find_if(sessions.begin(), sessions.end(), [&](const RecordingSession& s) { return s.id == id; });
    return found == sessions.end() ? nullptr : &*found;
}

// Lets the stop and failure paths skip writing back a session that was deleted while its capture
// or stop was under way.
bool AppRecording::isDeleted(const Uuid& id) const {
    return m_areas.library.deletedSessionIDs().contains(id);
}

AppRecording::KeptAudio
AppRecording::keptAudio(const std::expected<RecordingOutput, RecordingStopFailure>& stopped) {
    KeptAudio kept;
    // On success the full output is used; on failure, the partial output the failed stop carried,
    // if any. With neither, both paths stay empty.
    const RecordingOutput* output = stopped                   ? &*stopped
                                    : stopped.error().partial ? &*stopped.error().partial
                                                              : nullptr;
    if (output != nullptr) {
        kept.original = keptFile(output->originalAudioURL);
        kept.normalized = keptFile(output->normalizedAudioURL);
    }
    // The seconds are worked out from the whole result, apart from whether an output was found.
    kept.seconds = keptAudioSeconds(stopped);
    return kept;
}

// ---- Starting ----

void AppRecording::startRecording() {
    if (!canStartRecording()) {
        return;
    }
    // Playback stops so nothing plays during a capture. The inputs and permissions are refreshed
    // so the checks below see the current devices and grants.
    m_areas.playback.stopPlayback();
    m_areas.readiness.refreshAudioInputs();
    m_areas.readiness.refreshPermissions();
    const SourceMode mode = m_areas.readiness.selectedSourceMode();
    if (!(m_areas.readiness.capturePermissions().canRecord(mode) &&
          m_areas.readiness.hasRequiredAudioInput(mode))) {
        // A permission or required input is missing: the guide is shown, and no session is
        // created.
        m_areas.readiness.setShowPermissionGuide(true);
        return;
    }
    // The whole start is one busy action. finish is handed on through the save and the capture
    // start, and is called when the start succeeds or fails.
    m_host->runBusy([this, mode](BusyFinish finish) { runStartSequence(mode, std::move(finish)); });
}

void AppRecording::runStartSequence(SourceMode mode, BusyFinish finish) {
    const AppLanguage language = m_language;
    // The meter's shaping state and its bars start afresh at the resting level, and the previous
    // session's waveform is cleared.
    m_recordingLevelResponse = RecordingLevelPreviewResponse();
    setRecordingLevels(std::vector<double>(kRecordingLevelCount, kRestingRecordingLevel));
    m_areas.playback.setSelectedAudioWaveform({});

    RecordingSession session;
    session.id = Uuid::generate();
    // The clock is read once for the title and again for startedAt, so the two readings can differ
    // slightly.
    session.title = defaultTitle(m_services.clock(), language).toStdString();
    session.sourceMode = mode;
    session.startedAt = m_services.clock();
    session.duration = 0;
    session.state = ProcessingState::recording;
    session.statusMessage = statusRecordingStarted(language).toStdString();

    // Inserted in memory only; the save below writes the list.
    m_areas.library.insertSessionUnsaved(session);
    m_areas.library.setSelectedSessionID(session.id);
    m_areas.library.setCurrentTranscript(std::nullopt);
    m_areas.library.setCurrentMemo(std::nullopt);
    setRecordingElapsed(0);
    // The chunk transcription is pointed at the new session before any chunk can arrive.
    m_chunks->reset(session.id);

    // The capture starts only once the list that names its session is on disk, so a recording
    // is never left without its entry. The main thread goes on meanwhile.
    const QPointer<AppRecording> guard(this);
    // saveSessionListThen tells whether a save was started. When it returns false, no callback is
    // expected and the capture starts directly below.
    const bool saving = m_areas.library.saveSessionListThen(
        [guard, session, mode, finish](const std::optional<FileStoreFailure>& failure) mutable {
            // The save may complete off the main thread, so its outcome is posted back through the
            // QPointer guard.
            postToMainThread(guard, [failure, session, mode, finish](AppRecording& recording) mutable {
                if (!failure) {
                    recording.startCapture(session, mode, std::move(finish));
                    return;
                }
                const AppLanguage language = recording.m_language;
                const QString sentence = AppLocalization::storageFailed(AppError(*failure), language);
                // The save failed: the session's chunk state is released and the session is marked
                // recordingFailed with the storage sentence. The busy action then ends without any
                // capture.
                recording.m_chunks->release(session.id);
                session.state = ProcessingState::recordingFailed;
                session.statusMessage = statusRecordingCouldNotStart(language).toStdString();
                session.errorMessage = sentence.toStdString();
                recording.m_areas.library.updateSession(session);
                recording.m_host->showBanner(sentence);
                finish(std::nullopt);
            });
        });
    if (!saving) {
        // Saving was turned off for this run when the unreadable list could not be set aside;
        // the banner said so, and the recording still works in memory.
        startCapture(session, mode, std::move(finish));
    }
}

void AppRecording::startCapture(const RecordingSession& session, SourceMode mode, BusyFinish finish) {
    const QString selectedMicrophone = m_areas.readiness.selectedMicrophoneID();
    // The system-default entry is passed as no microphone at all; any other id is passed as it
    // stands.
    const std::optional<std::string> microphone =
        selectedMicrophone == QLatin1String(AudioInputDevice::kSystemDefaultID)
            ? std::nullopt
            : std::optional<std::string>(selectedMicrophone.toStdString());
    const QPointer<AppRecording> guard(this);
    // These callbacks may fire on the capture's own threads. Each one posts to the main thread
    // through the guard, and the chunk and failure callbacks carry the session id so that late
    // calls can be matched to their session.
    AudioCaptureService::LevelHandler levels = [guard](double level) {
        postToMainThread(guard, [level](AppRecording& recording) { recording.appendRecordingLevel(level); });
    };
    AudioCaptureService::ChunkHandler chunks = [guard, id = session.id](const RecordedAudioChunk& chunk) {
        postToMainThread(guard,
                         [id, chunk](AppRecording& recording) { recording.m_chunks->enqueue(chunk, id); });
    };
    // A recording that breaks is ended at once: nothing is being captured any more.
    AudioCaptureService::FailureHandler failures = [guard, id = session.id](const AudioCaptureError& error) {
        postToMainThread(guard, [id, error](AppRecording& recording) {
            recording.captureFailedWhileRecording(id, error);
        });
    };
    // recorder->start runs on a worker. Its outcome comes back as a step that runs on the main
    // thread.
    m_workers.start(
        guard,
        [recorder = m_services.recorder, session, mode, microphone, levels = std::move(levels),
         chunks = std::move(chunks), failures = std::move(failures),
         finish](std::stop_token) mutable -> BackgroundWorkers<AppRecording>::Step {
            auto started = recorder->start(session.id, mode, microphone, levels, chunks, failures);
            return [session, started = std::move(started), finish](AppRecording& recording) mutable {
                recording.captureStartEnded(session, std::move(started), std::move(finish));
            };
        },
        [session, finish](const std::string& cause) -> BackgroundWorkers<AppRecording>::Step {
            return [session, finish, cause](AppRecording& recording) mutable {
                recording.captureStartEnded(
                    session, std::unexpected(AudioCaptureError::recordingFailed(cause)), std::move(finish));
            };
        });
}

void AppRecording::captureStartEnded(RecordingSession session, std::expected<void, AudioCaptureError> started,
                                     BusyFinish finish) {
    const AppLanguage language = m_language;
    if (!started) {
        // A failure queued before this start came back is dropped; the start error is reported in
        // its place.
        m_pendingCaptureFailure.reset();
        stopRecordingTimer();
        const QString sentence = userFacingRecordingError(AppError(started.error()), language);
        session.state = ProcessingState::recordingFailed;
        session.errorMessage = sentence.toStdString();
        session.statusMessage = statusRecordingCouldNotStart(language).toStdString();
        m_areas.library.updateSession(session);
        m_host->showBanner(sentence);
        finish(std::nullopt);
        return;
    }
    // From here the session counts as recording: the id enables stopping, and the timer begins
    // writing the elapsed time.
    setRecordingSessionID(session.id);
    startRecordingTimer(session.id);
    // The status names the selected input by its listed name. It falls back to the localized
    // system-default name when the selected id is not among the listed inputs.
    QString name = AppLocalization::value(AppText::systemDefault, language);
    const auto& inputs = m_areas.readiness.audioInputs();
    const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const AudioInputDevice& d) {
        return QString::fromStdString(d.id) == m_areas.readiness.selectedMicrophoneID();
    });
    if (input != inputs.end()) {
        name = QString::fromStdString(input->name);
    }
    // The clock may have written a duration meanwhile; the copy takes the library's.
    if (const RecordingSession* current = librarySession(session.id)) {
        session.duration = current->duration;
    }
    session.statusMessage = statusCapturing(name, language).toStdString();
    m_areas.library.updateSession(session);
    // The start's busy action ends here, before any queued failure is taken up, so the failure's
    // own busy action does not overlap it.
    finish(std::nullopt);
    // A failure that arrived while the start was still out is handled now that the running id is
    // set.
    if (m_pendingCaptureFailure && m_pendingCaptureFailure->first == session.id) {
        const AudioCaptureError error = m_pendingCaptureFailure->second;
        m_pendingCaptureFailure.reset();
        captureFailedWhileRecording(session.id, error);
    }
}

void AppRecording::appendRecordingLevel(double level) {
    // The raw level is shaped, appended, and trimmed from the front so only the newest
    // kRecordingLevelCount values remain; with 64 bars, the 65th level pushes out the oldest.
    const double shaped = m_recordingLevelResponse.nextLevel(level);
    std::vector<double> levels = m_recordingLevels;
    levels.push_back(shaped);
    if (levels.size() > kRecordingLevelCount) {
        levels.erase(levels.begin(), levels.end() - static_cast<std::ptrdiff_t>(kRecordingLevelCount));
    }
    setRecordingLevels(levels);
}

void AppRecording::startRecordingTimer(const Uuid& sessionId) {
    // Any earlier timer is stopped first, so at most one ticks at a time.
    stopRecordingTimer();
    m_recordingTimer = m_services.timerFactory();
    // Each tick only queues its work, which may end the timer it came from.
    m_recordingTimer->start(kRecordingClockSeconds, [guard = QPointer<AppRecording>(this), sessionId] {
        postToMainThread(guard,
                         [sessionId](AppRecording& recording) { recording.tickRecordingTimer(sessionId); });
    });
}

void AppRecording::stopRecordingTimer() {
    if (m_recordingTimer) {
        m_recordingTimer->stop();
        m_recordingTimer.reset();
    }
}

void AppRecording::tickRecordingTimer(const Uuid& sessionId) {
    const RecordingSession* session = librarySession(sessionId);
    // The session is gone or no longer recording, for example after a failure or a stop, so the
    // timer ends itself here.
    if (session == nullptr || session->state != ProcessingState::recording) {
        stopRecordingTimer();
        return;
    }
    // The elapsed time is measured from startedAt on each tick rather than added up, so a late or
    // missed tick causes no drift; a session started 10.3 s ago reads 10.3 at that tick.
    const double elapsed = std::chrono::duration<double>(m_services.clock() - session->startedAt).count();
    setRecordingElapsed(elapsed);
    // In memory only: the list is written by the road's next stage.
    m_areas.library.setSessionDurationUnsaved(sessionId, elapsed);
}

// ---- Stopping ----

void AppRecording::stopRecording() {
    // The running capture is stopped, whatever is selected.
    const std::optional<Uuid> recordingId = m_recordingSessionID;
    if (!recordingId || m_isStoppingRecording) {
        return;
    }
    // Only a session the library still holds in the recording state is stopped. A failed session
    // was already ended by its own path.
    const RecordingSession* found = librarySession(*recordingId);
    if (found == nullptr || found->state != ProcessingState::recording) {
        return;
    }
    // The timer stops before the flag is set, so no tick rewrites the duration during the stop.
    stopRecordingTimer();
    setIsStoppingRecording(true);
    // A copy is taken because `found` points into the library's list, which updateSession changes.
    RecordingSession session = *found;
    session.statusMessage = statusStopping(m_language).toStdString();
    m_areas.library.updateSession(session);
    m_host->runBusy([this, session](BusyFinish finish) {
        m_workers.start(
            QPointer<AppRecording>(this),
            [recorder = m_services.recorder, session,
             finish](std::stop_token stop) -> BackgroundWorkers<AppRecording>::Step {
                // The recorder's stop is handed the worker's stop token.
                auto stopped = recorder->stop(stop);
                // Kept audio is worked out, on the worker, only when the stop fails; a successful
                // stop carries its full output instead.
                const KeptAudio kept = stopped ? KeptAudio{} : keptAudio(stopped);
                return
                    [session, stopped = std::move(stopped), kept, finish](AppRecording& recording) mutable {
                        recording.captureStopEnded(session, std::move(stopped), kept, std::move(finish));
                    };
            },
            [session, finish](const std::string& cause) -> BackgroundWorkers<AppRecording>::Step {
                return [session, finish, cause](AppRecording& recording) mutable {
                    recording.captureStopEnded(session,
                                               std::unexpected(RecordingStopFailure{
                                                   AudioCaptureError::recordingFailed(cause), std::nullopt}),
                                               KeptAudio{}, std::move(finish));
                };
            });
    });
}

void AppRecording::captureStopEnded(RecordingSession session,
                                    std::expected<RecordingOutput, RecordingStopFailure> stopped,
                                    KeptAudio kept, BusyFinish finish) {
    const AppLanguage language = m_language;
    // The running id is cleared only if it still names this session.
    if (m_recordingSessionID == session.id) {
        setRecordingSessionID(std::nullopt);
    }
    if (!stopped) {
        // A failed stop ends the same way as a failure during recording: the chunks and files in
        // the partial output are kept.
        setIsStoppingRecording(false);
        const QString sentence = userFacingRecordingError(AppError(stopped.error().error), language);
        const auto& partial = stopped.error().partial;
        endFailedCapture(session, partial ? &*partial : nullptr, kept, sentence);
        m_host->showBanner(sentence);
        finish(std::nullopt);
        return;
    }
    // A session deleted during the stop is not written back, and its chunks are not queued.
    if (isDeleted(session.id)) {
        setIsStoppingRecording(false);
        finish(std::nullopt);
        return;
    }
    const RecordingOutput& output = *stopped;
    for (const auto& chunk : output.chunks) {
        m_chunks->enqueue(chunk, session.id);
    }
    // A chunk the capture could not finish is a gap in the transcript: it fails it.
    for (const auto& failed : output.failedChunks) {
        // Each chunk reported as failed is recorded against the session by its index and reason.
        m_chunks->addCaptureFailure(session.id, failed.index, failed.reason);
    }
    // endedAt is the time the stop completed. The duration comes from the capture's output, not
    // from the timer.
    session.endedAt = m_services.clock();
    session.duration = output.duration;
    // An empty original path stands for no file; the normalized and raw paths are optional in the
    // output itself.
    session.originalAudioPath = output.originalAudioURL.empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(output.originalAudioURL.string());
    session.normalizedAudioPath = output.normalizedAudioURL
                                      ? std::optional<std::string>(output.normalizedAudioURL->string())
                                      : std::nullopt;
    session.rawCapturePath =
        output.rawCaptureURL ? std::optional<std::string>(output.rawCaptureURL->string()) : std::nullopt;
    // The session is first written as recorded, with its files, and the waveform is refreshed.
    // Only then does it move on to transcribing.
    session.state = ProcessingState::recorded;
    session.statusMessage = statusRecordingSaved(language).toStdString();
    session.errorMessage.reset();
    m_areas.library.updateSession(session);
    m_areas.playback.refreshSelectedWaveform();
    // The stopping flag drops here, but the busy action stays open until the transcript is done,
    // because finish travels on into finalize.
    setIsStoppingRecording(false);

    session.state = ProcessingState::transcribing;
    session.statusMessage = AppMemos::statusSpeechRunning(language).toStdString();
    session.errorMessage.reset();
    m_areas.library.updateSession(session);
    // finalize reports through the callback. The guard keeps the result from reaching this object
    // once it is gone.
    m_chunks->finalize(
        session, [guard = QPointer<AppRecording>(this), session, finish](FinalizeResult result) mutable {
            if (guard) {
                guard->finishTranscription(std::move(session), std::move(result), std::move(finish));
            }
        });
}

void AppRecording::captureFailedWhileRecording(const Uuid& sessionId, const AudioCaptureError& error) {
    const RecordingSession* found = librarySession(sessionId);
    // Failures for a session that is no longer recording, or that was deleted, are ignored; a late
    // callback after a stop is one example.
    if (found == nullptr || found->state != ProcessingState::recording || isDeleted(sessionId)) {
        return;
    }
    if (m_recordingSessionID != sessionId) {
        // The start has not come back yet; it takes the failure up when it does.
        if (m_chunks->activeSessionID() == sessionId) {
            m_pendingCaptureFailure.emplace(sessionId, error);
        }
        return;
    }
    if (m_isStoppingRecording) {
        return; // the stop under way ends the recording and reports what broke it
    }
    const AppLanguage language = m_language;
    // The session is failed at once and shown as stopping, while the recorder is stopped on a
    // worker.
    stopRecordingTimer();
    setIsStoppingRecording(true);
    const QString sentence =
        captureFaultMessage(error, language).value_or(userFacingRecordingError(AppError(error), language));
    RecordingSession session = *found;
    session.state = ProcessingState::recordingFailed;
    session.statusMessage = statusStopping(language).toStdString();
    session.errorMessage = sentence.toStdString();
    m_areas.library.updateSession(session);
    m_host->showBanner(sentence);
    m_host->runBusy([this, session, sentence](BusyFinish finish) {
        m_workers.start(
            QPointer<AppRecording>(this),
            [recorder = m_services.recorder, session, sentence,
             finish](std::stop_token stop) -> BackgroundWorkers<AppRecording>::Step {
                auto stopped = recorder->stop(stop);
                // Kept audio is worked out whatever the outcome, because even a successful stop
                // here ends a failed session.
                const KeptAudio kept = keptAudio(stopped);
                return [session, sentence, stopped = std::move(stopped), kept,
                        finish](AppRecording& recording) mutable {
                    recording.captureStopAfterFailure(session, sentence, std::move(stopped), kept,
                                                      std::move(finish));
                };
            },
            [session, sentence, finish](const std::string& cause) -> BackgroundWorkers<AppRecording>::Step {
                return [session, sentence, finish, cause](AppRecording& recording) mutable {
                    recording.captureStopAfterFailure(
                        session, sentence,
                        std::unexpected(
                            RecordingStopFailure{AudioCaptureError::recordingFailed(cause), std::nullopt}),
                        KeptAudio{}, std::move(finish));
                };
            });
    });
}

void AppRecording::captureStopAfterFailure(RecordingSession session, const QString& sentence,
                                           std::expected<RecordingOutput, RecordingStopFailure> stopped,
                                           KeptAudio kept, BusyFinish finish) {
    if (m_recordingSessionID == session.id) {
        setRecordingSessionID(std::nullopt);
    }
    // The stopping flag drops before the deleted check, so a deleted session still releases the
    // gates.
    setIsStoppingRecording(false);
    if (!isDeleted(session.id)) {
        // A stop that succeeded gives its full output; otherwise, any partial output.
        const RecordingOutput* output = stopped                   ? &*stopped
                                        : stopped.error().partial ? &*stopped.error().partial
                                                                  : nullptr;
        endFailedCapture(session, output, kept, sentence);
        // The waveform is refreshed only if the failed session is still the selected one.
        if (m_areas.library.selectedSessionID() == session.id) {
            m_areas.playback.refreshSelectedWaveform();
        }
    }
    finish(std::nullopt);
}

void AppRecording::endFailedCapture(RecordingSession session, const RecordingOutput* output,
                                    const KeptAudio& kept, const QString& sentence) {
    const AppLanguage language = m_language;
    // Without any output, no chunk is queued and the session keeps whatever paths it already had.
    if (output != nullptr) {
        // What was captured up to the failure is still transcribed chunk by chunk.
        for (const auto& chunk : output->chunks) {
            m_chunks->enqueue(chunk, session.id);
        }
        // Whatever the recording left on disk stays reachable from the session.
        session.originalAudioPath = kept.original;
        session.normalizedAudioPath = kept.normalized;
    }
    // The kept seconds replace the timer's duration only when they are known.
    if (kept.seconds) {
        session.duration = *kept.seconds;
    }
    // The status separates an interrupted recording that left audio from a capture that left none.
    const bool audioKept = session.originalAudioPath || session.normalizedAudioPath;
    session.state = ProcessingState::recordingFailed;
    session.errorMessage = sentence.toStdString();
    session.statusMessage = (audioKept ? AppRecordingRecovery::statusRecordingInterrupted(language)
                                       : AppRecordingRecovery::statusCaptureFailed(language))
                                .toStdString();
    m_areas.library.updateSession(session);
}

// ---- The finished transcript ----

void AppRecording::finishTranscription(RecordingSession session, FinalizeResult result, BusyFinish finish) {
    if (!result) {
        // The finalize failed. The error, whichever type the variant holds, is rendered in the
        // session's language, and the session fails with no transcript.
        failTranscription(
            std::move(session),
            std::visit(
                [this](const auto& error) { return AppLocalization::localizedError(error, m_language); },
                result.error()),
            std::move(finish));
        return;
    }
    // A transcript that cannot be written fails as one that could not be made.
    auto releaseChunks = [guard = QPointer<AppRecording>(this), id = session.id] {
        if (guard) {
            guard->m_chunks->release(id);
        }
    };
    // The session, the transcript and finish pass on to the memos' area, which saves the
    // transcript and then asks for the memo.
    m_areas.memos.saveTranscriptThenMemo(std::move(session), std::move(*result), std::move(finish),
                                         std::move(releaseChunks));
}

void AppRecording::failTranscription(RecordingSession session, const QString& sentence, BusyFinish finish) {
    // The chunk state is released first. The session is then written as transcriptionFailed, the
    // banner is shown, and the busy action ends.
    m_chunks->release(session.id);
    session.state = ProcessingState::transcriptionFailed;
    session.errorMessage = sentence.toStdString();
    session.statusMessage = AppMemos::statusNoTranscript(m_language).toStdString();
    m_areas.library.updateSession(session);
    m_host->showBanner(sentence);
    finish(std::nullopt);
}

} // namespace vz
