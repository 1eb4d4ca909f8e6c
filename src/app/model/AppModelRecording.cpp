// The recording road: the start of a capture with its meter and clock, the transcription of each
// chunk while the recording runs, the stop with the finished transcript, and the sessions a closed
// app left half-way.
#include "app/model/AppModel.h"

#include "app/base/MainThreadHop.h"

#include "app/model/AppLocalization.h"
#include "app/model/LanguageText.h"
#include "core/text/DateFormat.h"
#include "core/text/TextCatalog.h"
#include "media/capture/LinuxAudioCaptureService.h"
#include "media/ffmpeg/FFmpegAudioTool.h"
#include "platform/av/AudioFileDecoder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vz {

namespace {

constexpr double kRecordingClockSeconds = 0.25;

// A file that is there and holds something.
std::optional<std::string> keptFile(const std::optional<std::filesystem::path>& path) {
    std::error_code error;
    if (!path || !std::filesystem::is_regular_file(*path, error) ||
        std::filesystem::file_size(*path, error) == 0 || error) {
        return std::nullopt;
    }
    return path->string();
}

AppError cancellationError() {
    return AppError(ProcessRunnerError::cancelled());
}

// A file that is there and decodes.
std::optional<std::filesystem::path> playableFile(const std::optional<std::filesystem::path>& path) {
    if (keptFile(path) && AudioFileDecoder::durationSeconds(*path)) {
        return path;
    }
    return std::nullopt;
}

// The length of the audio a broken recording kept: the mix's when it plays, else the longest
// source's. Decodes: not for the main thread.
std::optional<double> keptAudioSeconds(const std::optional<std::filesystem::path>& mix,
                                       std::initializer_list<std::optional<std::filesystem::path>> sources) {
    const auto isSource = [&](const std::filesystem::path& path) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const auto& source) { return source == path; });
    };
    if (mix && !isSource(*mix)) {
        if (auto seconds = AudioFileDecoder::durationSeconds(*mix)) {
            return seconds;
        }
    }
    std::optional<double> longest;
    for (const auto& source : sources) {
        if (auto seconds = source ? AudioFileDecoder::durationSeconds(*source) : std::nullopt) {
            longest = std::max(longest.value_or(0.0), *seconds);
        }
    }
    return longest;
}

std::optional<double> keptAudioSeconds(const std::expected<RecordingOutput, RecordingStopFailure>& stopped) {
    const RecordingOutput* output = stopped                   ? &*stopped
                                    : stopped.error().partial ? &*stopped.error().partial
                                                              : nullptr;
    if (output == nullptr) {
        return std::nullopt;
    }
    return keptAudioSeconds(output->originalAudioURL.empty() ? std::nullopt
                                                             : std::optional(output->originalAudioURL),
                            {output->systemAudioURL, output->microphoneAudioURL});
}

} // namespace

// ---- Texts ----

QString AppModel::defaultTitle(DateTime date, AppLanguage language) {
    const QString prefix = inLanguage(language, "Recording ", "Gravação ", "Grabación ");
    return prefix + QString::fromStdString(formatDate(date, language, DateFormatStyle::mediumStyle,
                                                      DateFormatStyle::shortStyle));
}

QString AppModel::statusRecordingStarted(AppLanguage language) {
    return inLanguage(language, "Recording microphone and system audio",
                      "Gravando microfone e áudio do sistema", "Grabando micrófono y audio del sistema");
}

QString AppModel::statusCapturing(const QString& microphoneName, AppLanguage language) {
    switch (language) {
    case AppLanguage::portugueseBrazil:
        return QStringLiteral("Capturando ") + microphoneName + QString::fromUtf8(" e áudio do sistema");
    case AppLanguage::spanish:
        return QStringLiteral("Capturando ") + microphoneName + QStringLiteral(" y audio del sistema");
    case AppLanguage::english:
        break;
    }
    return QStringLiteral("Capturing ") + microphoneName + QStringLiteral(" and system audio");
}

QString AppModel::statusRecordingCouldNotStart(AppLanguage language) {
    return inLanguage(language, "Recording could not start.", "Não foi possível iniciar a gravação.",
                      "No se pudo iniciar la grabación.");
}

QString AppModel::statusStopping(AppLanguage language) {
    return inLanguage(language, "Stopping and saving recording.", "Parando e salvando a gravação.",
                      "Deteniendo y guardando la grabación.");
}

QString AppModel::statusRecordingSaved(AppLanguage language) {
    return inLanguage(language, "Recording saved. Starting local transcription.",
                      "Gravação salva. Iniciando transcrição local.",
                      "Grabación guardada. Iniciando transcripción local.");
}

QString AppModel::statusCaptureFailed(AppLanguage language) {
    return inLanguage(language, "Recording could not be saved.", "Não foi possível salvar a gravação.",
                      "No se pudo guardar la grabación.");
}

QString AppModel::statusRecordingInterrupted(AppLanguage language) {
    return inLanguage(language, "Recording interrupted. The audio recorded until then was kept.",
                      "Gravação interrompida. O áudio gravado até então foi mantido.",
                      "Grabación interrumpida. Se conservó el audio grabado hasta entonces.");
}

std::optional<QString> AppModel::captureFaultMessage(const AudioCaptureError& error, AppLanguage language) {
    switch (error.fault()) {
    case AudioCaptureError::Fault::none:
        break;
    case AudioCaptureError::Fault::soundServerLost:
        return inLanguage(language, "The recording stopped: the connection to the sound server was lost.",
                          "A gravação parou: a conexão com o servidor de som foi perdida.",
                          "La grabación se detuvo: se perdió la conexión con el servidor de sonido.");
    case AudioCaptureError::Fault::streamEnded:
        return inLanguage(language, "The recording stopped: the sound server ended the audio stream.",
                          "A gravação parou: o servidor de som encerrou o fluxo de áudio.",
                          "La grabación se detuvo: el servidor de sonido terminó el flujo de audio.");
    case AudioCaptureError::Fault::diskFull:
        return inLanguage(language, "The recording stopped: the disk is full.",
                          "A gravação parou: o disco está cheio.",
                          "La grabación se detuvo: el disco está lleno.");
    case AudioCaptureError::Fault::fileWriteFailed:
        return inLanguage(language, "The recording stopped: its audio could not be written to the disk.",
                          "A gravação parou: não foi possível gravar o áudio no disco.",
                          "La grabación se detuvo: no se pudo escribir el audio en el disco.");
    }
    return std::nullopt;
}

QString AppModel::microphoneUnavailableMessage(AppLanguage language) {
    return inLanguage(
        language,
        "Microphone access is blocked or unavailable. Choose an input and check it in your sound settings.",
        "O acesso ao microfone está bloqueado ou indisponível. Escolha uma entrada e verifique-a nas "
        "configurações de som.",
        "El acceso al micrófono está bloqueado o no disponible. Elige una entrada y revísala en la "
        "configuración "
        "de sonido.");
}

QString AppModel::systemAudioUnavailableMessage(AppLanguage language) {
    return inLanguage(
        language, "System audio capture needs access to an active sound output to record meetings.",
        "A captura do áudio do sistema precisa de acesso a uma saída de som ativa para gravar reuniões.",
        "La captura de audio del sistema necesita acceso a una salida de sonido activa para grabar "
        "reuniones.");
}

QString AppModel::userFacingRecordingError(const AppError& error, AppLanguage language) {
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
            return userFacingError(error, language);
        }
    }
    const QString rendered = userFacingError(error, language);
    if (rendered.contains(QStringLiteral("microphone"), Qt::CaseInsensitive)) {
        return microphoneUnavailableMessage(language);
    }
    if (rendered.contains(QStringLiteral("screen"), Qt::CaseInsensitive) ||
        rendered.contains(QStringLiteral("capture"), Qt::CaseInsensitive)) {
        return systemAudioUnavailableMessage(language);
    }
    return rendered;
}

QString AppModel::interruptedSessionMessage(ProcessingState state, AppLanguage language) {
    switch (state) {
    case ProcessingState::transcribing:
        return inLanguage(
            language,
            "The app closed during this session's transcription. The audio recorded until then "
            "was kept.",
            "O app foi fechado durante a transcrição desta sessão. O áudio gravado até então foi "
            "mantido.",
            "La app se cerró durante la transcripción de esta sesión. Se conservó el audio "
            "grabado hasta entonces.");
    case ProcessingState::memoGenerating:
        return inLanguage(
            language,
            "The app closed while this session's memo was being written. The audio recorded until "
            "then was kept.",
            "O app foi fechado enquanto o memo desta sessão era escrito. O áudio gravado até então "
            "foi mantido.",
            "La app se cerró mientras se escribía el memo de esta sesión. Se conservó el audio "
            "grabado hasta entonces.");
    default:
        break;
    }
    return inLanguage(
        language, "The app closed while this session was recording. The audio recorded until then was kept.",
        "O app foi fechado durante a gravação desta sessão. O áudio gravado até então foi mantido.",
        "La app se cerró mientras se grababa esta sesión. Se conservó el audio grabado hasta "
        "entonces.");
}

QString AppModel::interruptedRecordingWithoutAudioMessage(AppLanguage language) {
    return inLanguage(
        language, "The app closed while this session was recording. No audio had been saved yet.",
        "O app foi fechado durante a gravação desta sessão. Nenhum áudio havia sido salvo ainda.",
        "La app se cerró mientras se grababa esta sesión. Aún no se había guardado audio.");
}

// ---- Starting ----

void AppModel::startRecording() {
    if (!canStartRecording()) {
        return;
    }
    stopPlayback();
    refreshAudioInputs();
    refreshPermissions();
    const SourceMode mode = m_selectedSourceMode;
    if (!(capturePermissions().canRecord(mode) && hasRequiredAudioInput(mode))) {
        setShowPermissionGuide(true);
        return;
    }
    runBusy([this, mode](BusyFinish finish) { runStartSequence(mode, std::move(finish)); });
}

void AppModel::runStartSequence(SourceMode mode, BusyFinish finish) {
    m_recordingLevelResponse = RecordingLevelPreviewResponse();
    setRecordingLevels(std::vector<double>(kRecordingLevelCount, kRestingRecordingLevel));
    setSelectedAudioWaveform({});

    RecordingSession session;
    session.id = Uuid::generate();
    session.title = defaultTitle(m_clock(), m_appLanguage).toStdString();
    session.sourceMode = mode;
    session.startedAt = m_clock();
    session.duration = 0;
    session.state = ProcessingState::recording;
    session.statusMessage = statusRecordingStarted(m_appLanguage).toStdString();

    m_sessions.insert(m_sessions.begin(), session);
    emit sessionsChanged();
    rebuildLibrarySearchIndex();
    setSelectedSessionID(session.id);
    setCurrentTranscript(std::nullopt);
    setCurrentMemo(std::nullopt);
    setRecordingElapsed(0);
    resetChunkProcessing(session.id);

    // The capture starts only once the list that names its session is on disk, so a recording
    // is never left without its entry. The main thread goes on meanwhile.
    auto startCapture = [this, session, mode, finish]() mutable {
        const std::optional<std::string> microphone =
            m_selectedMicrophoneID == QLatin1String(AudioInputDevice::kSystemDefaultID)
                ? std::nullopt
                : std::optional<std::string>(m_selectedMicrophoneID.toStdString());
        const QPointer<AppModel> guard(this);
        AudioCaptureService::LevelHandler levels = [guard](double level) {
            postToMainThread(guard, [level](AppModel& model) { model.appendRecordingLevel(level); });
        };
        AudioCaptureService::ChunkHandler chunks = [guard, id = session.id](const RecordedAudioChunk& chunk) {
            if (QCoreApplication::instance() == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, id, chunk] {
                    if (guard) {
                        guard->enqueueRecordedChunk(chunk, id);
                    }
                },
                Qt::QueuedConnection);
        };
        // A recording that breaks is ended at once: nothing is being captured any more.
        AudioCaptureService::FailureHandler failures = [guard,
                                                        id = session.id](const AudioCaptureError& error) {
            if (QCoreApplication::instance() == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, id, error] {
                    if (guard) {
                        guard->captureFailedWhileRecording(id, error);
                    }
                },
                Qt::QueuedConnection);
        };
        startBackgroundWork([recorder = m_recorder, session, mode, microphone, levels = std::move(levels),
                             chunks = std::move(chunks), failures = std::move(failures),
                             finish](std::stop_token) mutable -> MainThreadStep {
            auto started = recorder->start(session.id, mode, microphone, levels, chunks, failures);
            return [session, started = std::move(started), finish](AppModel& model) mutable {
                model.captureStartEnded(session, std::move(started), std::move(finish));
            };
        });
    };

    if (m_sessionListSaveBlocked) {
        // Saving was turned off for this run when the unreadable list could not be set aside;
        // the banner said so, and the recording still works in memory.
        startCapture();
        return;
    }
    const QPointer<AppModel> guard(this);
    m_sessionListWriter->save(
        m_sessions, {},
        [guard, startCapture = std::move(startCapture), session,
         finish](const std::optional<FileStoreFailure>& failure) mutable {
            if (QCoreApplication::instance() == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, failure, startCapture = std::move(startCapture), session, finish]() mutable {
                    if (!guard) {
                        return;
                    }
                    if (!failure) {
                        startCapture();
                        return;
                    }
                    AppModel& model = *guard;
                    const QString sentence = storageFailedMessage(AppError(*failure), model.m_appLanguage);
                    if (model.m_activeChunkSessionID == session.id) {
                        model.m_activeChunkSessionID.reset();
                    }
                    session.state = ProcessingState::recordingFailed;
                    session.statusMessage = statusRecordingCouldNotStart(model.m_appLanguage).toStdString();
                    session.errorMessage = sentence.toStdString();
                    model.updateSession(session);
                    model.setBannerMessage(sentence);
                    finish(std::nullopt);
                },
                Qt::QueuedConnection);
        });
}

void AppModel::captureStartEnded(RecordingSession session, std::expected<void, AudioCaptureError> started,
                                 BusyFinish finish) {
    if (!started) {
        m_pendingCaptureFailure.reset();
        stopRecordingTimer();
        const QString sentence = userFacingRecordingError(AppError(started.error()), m_appLanguage);
        session.state = ProcessingState::recordingFailed;
        session.errorMessage = sentence.toStdString();
        session.statusMessage = statusRecordingCouldNotStart(m_appLanguage).toStdString();
        updateSession(session);
        setBannerMessage(sentence);
        finish(std::nullopt);
        return;
    }
    setRecordingSessionID(session.id);
    startRecordingTimer(session.id);
    QString name = AppLocalization::value(AppText::systemDefault, m_appLanguage);
    const std::vector<AudioInputDevice>& inputs = audioInputs();
    const auto input = std::find_if(inputs.begin(), inputs.end(), [&](const AudioInputDevice& d) {
        return QString::fromStdString(d.id) == m_selectedMicrophoneID;
    });
    if (input != inputs.end()) {
        name = QString::fromStdString(input->name);
    }
    // The clock may have written a duration meanwhile; the copy takes the library's.
    const auto current = std::find_if(m_sessions.begin(), m_sessions.end(),
                                      [&](const RecordingSession& s) { return s.id == session.id; });
    if (current != m_sessions.end()) {
        session.duration = current->duration;
    }
    session.statusMessage = statusCapturing(name, m_appLanguage).toStdString();
    updateSession(session);
    finish(std::nullopt);
    if (m_pendingCaptureFailure && m_pendingCaptureFailure->first == session.id) {
        const AudioCaptureError error = m_pendingCaptureFailure->second;
        m_pendingCaptureFailure.reset();
        captureFailedWhileRecording(session.id, error);
    }
}

void AppModel::appendRecordingLevel(double level) {
    const double shaped = m_recordingLevelResponse.nextLevel(level);
    std::vector<double> levels = m_recordingLevels;
    levels.push_back(shaped);
    if (levels.size() > kRecordingLevelCount) {
        levels.erase(levels.begin(), levels.end() - static_cast<std::ptrdiff_t>(kRecordingLevelCount));
    }
    setRecordingLevels(levels);
}

void AppModel::startRecordingTimer(const Uuid& sessionId) {
    stopRecordingTimer();
    m_recordingTimer = m_timerFactory();
    // Each tick only queues its work, which may end the timer it came from.
    m_recordingTimer->start(kRecordingClockSeconds, [guard = QPointer<AppModel>(this), sessionId] {
        if (guard) {
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, sessionId] {
                    if (guard) {
                        guard->tickRecordingTimer(sessionId);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void AppModel::stopRecordingTimer() {
    if (m_recordingTimer) {
        m_recordingTimer->stop();
        m_recordingTimer.reset();
    }
}

void AppModel::tickRecordingTimer(const Uuid& sessionId) {
    const auto session = std::find_if(m_sessions.begin(), m_sessions.end(),
                                      [&](const RecordingSession& s) { return s.id == sessionId; });
    if (session == m_sessions.end() || session->state != ProcessingState::recording) {
        stopRecordingTimer();
        return;
    }
    const double elapsed = std::chrono::duration<double>(m_clock() - session->startedAt).count();
    setRecordingElapsed(elapsed);
    // In memory only: the list is written by the road's next stage.
    session->duration = elapsed;
}

// ---- Chunk transcription ----

void AppModel::resetChunkProcessing(const Uuid& sessionId) {
    cancelTask(m_chunkProcessingTask);
    for (auto& job : m_chunkJobs) {
        job.cancel.request_stop();
    }
    m_activeChunkSessionID = sessionId;
    m_recordingChunks.clear();
    m_chunkTranscripts.clear();
    m_chunkProcessingFailures.clear();
}

bool AppModel::chunkJobIsCurrent(const Uuid& sessionId) const {
    return m_activeChunkSessionID == sessionId && !m_deletedSessionIDs.contains(sessionId);
}

void AppModel::enqueueRecordedChunk(const RecordedAudioChunk& chunk, const Uuid& sessionId) {
    if (m_activeChunkSessionID != sessionId || m_deletedSessionIDs.contains(sessionId) ||
        m_recordingChunks.contains(chunk.index)) {
        return;
    }
    m_recordingChunks.emplace(chunk.index, chunk);
    std::vector<RecordedAudioChunk> all;
    all.reserve(m_recordingChunks.size());
    for (const auto& [index, accepted] : m_recordingChunks) {
        all.push_back(accepted);
    }
    // A stale list on disk is mended by the next chunk's save. Written off the main thread, in
    // order with the library's folder removals.
    m_sessionListWriter->runInOrder([store = m_fileStore, all = std::move(all), sessionId] {
        (void)store->saveChunkManifest(all, sessionId);
    });

    ChunkJob job{++m_chunkJobsAccepted, chunk, sessionId, languageHintCode(m_appLanguage), {}};
    m_chunkProcessingTask = job.cancel;
    m_chunkJobs.push_back(std::move(job));
    runNextChunkJob();
}

void AppModel::runNextChunkJob() {
    // One transcription at a time, in the order the chunks were accepted.
    while (!m_chunkJobRunning && !m_chunkJobs.empty()) {
        ChunkJob job = std::move(m_chunkJobs.front());
        m_chunkJobs.pop_front();
        if (job.cancel.stop_requested() || !chunkJobIsCurrent(job.sessionId)) {
            chunkJobEnded(job);
            continue;
        }
        m_chunkJobRunning = true;
        startBackgroundWork([speech = m_speechProcessor, job](std::stop_token stop) -> MainThreadStep {
            auto transcript = speech->transcribeAndDiarize(job.chunk.bestAudioURL(), job.sessionId,
                                                           job.languageHint, job.chunk.startOffset, stop);
            return [job, transcript = std::move(transcript)](AppModel& model) {
                if (transcript) {
                    if (model.chunkJobIsCurrent(job.sessionId)) {
                        model.saveChunkTranscriptThenEnd(job, *transcript);
                        return;
                    }
                } else if (transcript.error().isEmptyTranscript()) {
                    // A chunk without speech is an empty transcript, not a failure.
                    if (model.chunkJobIsCurrent(job.sessionId)) {
                        TranscriptDocument empty;
                        empty.sessionID = job.sessionId;
                        empty.languageHint = job.languageHint;
                        model.saveChunkTranscriptThenEnd(job, empty);
                        return;
                    }
                } else {
                    model.chunkJobFailed(job, AppError(transcript.error()));
                }
                model.chunkJobFinished(job);
            };
        });
    }
}

void AppModel::chunkJobFinished(const ChunkJob& job) {
    m_chunkJobRunning = false;
    chunkJobEnded(job);
    runNextChunkJob();
}

void AppModel::saveChunkTranscriptThenEnd(const ChunkJob& job, const TranscriptDocument& document) {
    // The write waits for the disk; the main thread does not. A deletion asked for later removes
    // the folder after it.
    m_sessionListWriter->runInOrder([store = m_fileStore, guard = QPointer<AppModel>(this), job, document] {
        auto saved = store->saveChunkTranscript(document, job.sessionId, job.chunk.index);
        if (QCoreApplication::instance() == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, job, document,
             failure = saved ? std::nullopt : std::optional<FileStoreFailure>(saved.error())] {
                if (!guard) {
                    return;
                }
                AppModel& model = *guard;
                if (failure) {
                    model.chunkJobFailed(job, AppError(*failure));
                } else if (model.chunkJobIsCurrent(job.sessionId)) {
                    model.m_chunkTranscripts.insert_or_assign(job.chunk.index, document);
                }
                model.chunkJobFinished(job);
            },
            Qt::QueuedConnection);
    });
}

void AppModel::chunkJobFailed(const ChunkJob& job, const AppError& error) {
    if (m_activeChunkSessionID == job.sessionId) {
        m_chunkProcessingFailures.push_back(
            AppLocalization::chunkFailure(job.chunk.index, error, m_appLanguage).toStdString());
    }
}

void AppModel::chunkJobEnded(const ChunkJob& job) {
    m_chunkJobsEnded = std::max(m_chunkJobsEnded, job.sequence);
    std::vector<std::function<void()>> ready;
    std::erase_if(m_chunkJobWaiters, [&](auto& waiter) {
        if (waiter.first > m_chunkJobsEnded) {
            return false;
        }
        ready.push_back(std::move(waiter.second));
        return true;
    });
    for (auto& then : ready) {
        then();
    }
}

void AppModel::afterChunkJobs(std::function<void()> then) {
    if (m_chunkJobsEnded >= m_chunkJobsAccepted) {
        then();
        return;
    }
    m_chunkJobWaiters.emplace_back(m_chunkJobsAccepted, std::move(then));
}

// ---- Stopping ----

void AppModel::stopRecording() {
    // The running capture is stopped, whatever is selected.
    if (!m_recordingSessionID || m_isStoppingRecording) {
        return;
    }
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == *m_recordingSessionID; });
    if (found == m_sessions.end() || found->state != ProcessingState::recording) {
        return;
    }
    stopRecordingTimer();
    setIsStoppingRecording(true);
    RecordingSession session = *found;
    session.statusMessage = statusStopping(m_appLanguage).toStdString();
    updateSession(session);
    runBusy([this, session](BusyFinish finish) {
        startBackgroundWork([recorder = m_recorder, session, finish](std::stop_token stop) -> MainThreadStep {
            auto stopped = recorder->stop(stop);
            const auto kept = stopped ? std::nullopt : keptAudioSeconds(stopped);
            return [session, stopped = std::move(stopped), kept, finish](AppModel& model) mutable {
                model.captureStopEnded(session, std::move(stopped), kept, std::move(finish));
            };
        });
    });
}

void AppModel::captureStopEnded(RecordingSession session,
                                std::expected<RecordingOutput, RecordingStopFailure> stopped,
                                std::optional<double> keptSeconds, BusyFinish finish) {
    if (m_recordingSessionID == session.id) {
        setRecordingSessionID(std::nullopt);
    }
    if (!stopped) {
        setIsStoppingRecording(false);
        const QString sentence = userFacingRecordingError(AppError(stopped.error().error), m_appLanguage);
        const auto& partial = stopped.error().partial;
        endFailedCapture(session, partial ? &*partial : nullptr, keptSeconds, sentence);
        setBannerMessage(sentence);
        finish(std::nullopt);
        return;
    }
    if (m_deletedSessionIDs.contains(session.id)) {
        setIsStoppingRecording(false);
        finish(std::nullopt);
        return;
    }
    const RecordingOutput& output = *stopped;
    for (const auto& chunk : output.chunks) {
        enqueueRecordedChunk(chunk, session.id);
    }
    // A chunk the capture could not finish is a gap in the transcript: it fails it.
    if (m_activeChunkSessionID == session.id) {
        for (const auto& failed : output.failedChunks) {
            m_chunkProcessingFailures.push_back(
                AppLocalization::chunkFailure(failed.index, AppError::other(failed.reason), m_appLanguage)
                    .toStdString());
        }
    }
    session.endedAt = m_clock();
    session.duration = output.duration;
    session.originalAudioPath = output.originalAudioURL.empty()
                                    ? std::nullopt
                                    : std::optional<std::string>(output.originalAudioURL.string());
    session.normalizedAudioPath = output.normalizedAudioURL
                                      ? std::optional<std::string>(output.normalizedAudioURL->string())
                                      : std::nullopt;
    session.rawCapturePath =
        output.rawCaptureURL ? std::optional<std::string>(output.rawCaptureURL->string()) : std::nullopt;
    session.state = ProcessingState::recorded;
    session.statusMessage = statusRecordingSaved(m_appLanguage).toStdString();
    session.errorMessage.reset();
    updateSession(session);
    refreshSelectedWaveform();
    setIsStoppingRecording(false);

    session.state = ProcessingState::transcribing;
    session.statusMessage = statusSpeechRunning(m_appLanguage).toStdString();
    session.errorMessage.reset();
    updateSession(session);
    finalizeChunkedTranscript(session, [this, session, finish](FinalizeResult result) mutable {
        finishTranscription(std::move(session), std::move(result), std::move(finish));
    });
}

void AppModel::captureFailedWhileRecording(const Uuid& sessionId, const AudioCaptureError& error) {
    const auto found = std::find_if(m_sessions.begin(), m_sessions.end(),
                                    [&](const RecordingSession& s) { return s.id == sessionId; });
    if (found == m_sessions.end() || found->state != ProcessingState::recording ||
        m_deletedSessionIDs.contains(sessionId)) {
        return;
    }
    if (m_recordingSessionID != sessionId) {
        // The start has not come back yet; it takes the failure up when it does.
        if (m_activeChunkSessionID == sessionId) {
            m_pendingCaptureFailure.emplace(sessionId, error);
        }
        return;
    }
    if (m_isStoppingRecording) {
        return; // the stop under way ends the recording and reports what broke it
    }
    stopRecordingTimer();
    setIsStoppingRecording(true);
    const QString sentence = captureFaultMessage(error, m_appLanguage)
                                 .value_or(userFacingRecordingError(AppError(error), m_appLanguage));
    RecordingSession session = *found;
    session.state = ProcessingState::recordingFailed;
    session.statusMessage = statusStopping(m_appLanguage).toStdString();
    session.errorMessage = sentence.toStdString();
    updateSession(session);
    setBannerMessage(sentence);
    runBusy([this, session, sentence](BusyFinish finish) {
        startBackgroundWork([recorder = m_recorder, session, sentence,
                             finish](std::stop_token stop) -> MainThreadStep {
            auto stopped = recorder->stop(stop);
            const auto kept = keptAudioSeconds(stopped);
            return [session, sentence, stopped = std::move(stopped), kept, finish](AppModel& model) mutable {
                model.captureStopAfterFailure(session, sentence, std::move(stopped), kept, std::move(finish));
            };
        });
    });
}

void AppModel::captureStopAfterFailure(RecordingSession session, const QString& sentence,
                                       std::expected<RecordingOutput, RecordingStopFailure> stopped,
                                       std::optional<double> keptSeconds, BusyFinish finish) {
    if (m_recordingSessionID == session.id) {
        setRecordingSessionID(std::nullopt);
    }
    setIsStoppingRecording(false);
    if (!m_deletedSessionIDs.contains(session.id)) {
        const RecordingOutput* kept = stopped                   ? &*stopped
                                      : stopped.error().partial ? &*stopped.error().partial
                                                                : nullptr;
        endFailedCapture(session, kept, keptSeconds, sentence);
        if (m_selectedSessionID == session.id) {
            refreshSelectedWaveform();
        }
    }
    finish(std::nullopt);
}

void AppModel::endFailedCapture(RecordingSession session, const RecordingOutput* kept,
                                std::optional<double> keptSeconds, const QString& sentence) {
    if (kept != nullptr) {
        // What was captured up to the failure is still transcribed chunk by chunk.
        for (const auto& chunk : kept->chunks) {
            enqueueRecordedChunk(chunk, session.id);
        }
        // Whatever the recording left on disk stays reachable from the session.
        session.originalAudioPath = keptFile(kept->originalAudioURL);
        session.normalizedAudioPath = keptFile(kept->normalizedAudioURL);
    }
    if (keptSeconds) {
        session.duration = *keptSeconds;
    }
    const bool audioKept = session.originalAudioPath || session.normalizedAudioPath;
    session.state = ProcessingState::recordingFailed;
    session.errorMessage = sentence.toStdString();
    session.statusMessage =
        (audioKept ? statusRecordingInterrupted(m_appLanguage) : statusCaptureFailed(m_appLanguage))
            .toStdString();
    updateSession(session);
}

void AppModel::finalizeChunkedTranscript(const RecordingSession& session,
                                         std::function<void(FinalizeResult)> then) {
    afterChunkJobs([this, session, then = std::move(then)]() mutable {
        if (m_deletedSessionIDs.contains(session.id)) {
            then(std::unexpected(cancellationError()));
            return;
        }
        if (!m_chunkProcessingFailures.empty()) {
            then(std::unexpected(ChunkedTranscriptionError::failedChunks(m_chunkProcessingFailures)));
            return;
        }
        std::vector<TranscriptDocument> documents;
        documents.reserve(m_chunkTranscripts.size());
        for (const auto& [index, document] : m_chunkTranscripts) {
            documents.push_back(document);
        }
        TranscriptDocument merged =
            mergeChunkTranscripts(documents, session.id, languageHintCode(m_appLanguage));
        if (merged.segments.empty()) {
            then(std::unexpected(ChunkedTranscriptionError::emptyTranscript()));
            return;
        }
        const std::optional<std::string> audio =
            session.normalizedAudioPath ? session.normalizedAudioPath : session.originalAudioPath;
        if (!audio) {
            then(std::unexpected(ChunkedTranscriptionError::missingFinalAudio()));
            return;
        }
        startBackgroundWork([speech = m_speechProcessor, merged = std::move(merged), audio = *audio, session,
                             then = std::move(then)](std::stop_token stop) mutable -> MainThreadStep {
            auto relabelled = speech->relabelSpeakers(merged, audio, stop);
            return [relabelled = std::move(relabelled), session, then = std::move(then)](AppModel& model) {
                if (!relabelled) {
                    then(std::unexpected(AppError(relabelled.error())));
                    return;
                }
                if (model.m_deletedSessionIDs.contains(session.id)) {
                    then(std::unexpected(cancellationError()));
                    return;
                }
                // A later recording may have taken the chunk state over already.
                if (model.m_activeChunkSessionID == session.id) {
                    model.m_activeChunkSessionID.reset();
                }
                then(*relabelled);
            };
        });
    });
}

void AppModel::finishTranscription(RecordingSession session, FinalizeResult result, BusyFinish finish) {
    const auto fail = [&](const QString& sentence) {
        if (m_activeChunkSessionID == session.id) {
            m_activeChunkSessionID.reset();
        }
        session.state = ProcessingState::transcriptionFailed;
        session.errorMessage = sentence.toStdString();
        session.statusMessage = statusNoTranscript(m_appLanguage).toStdString();
        updateSession(session);
        setBannerMessage(sentence);
        finish(std::nullopt);
    };
    if (!result) {
        fail(std::visit([this](const auto& error) { return userFacingError(error, m_appLanguage); },
                        result.error()));
        return;
    }
    if (m_deletedSessionIDs.contains(session.id)) {
        finish(std::nullopt);
        return;
    }
    const TranscriptDocument& transcript = *result;
    auto saved = m_fileStore->saveTranscript(transcript, session.id);
    if (!saved) {
        fail(userFacingError(AppError(saved.error()), m_appLanguage));
        return;
    }
    setCurrentTranscript(transcript, session.id);
    session.transcriptPath = saved->string();
    session.state = ProcessingState::memoGenerating;
    const MemoHarness harness = m_selectedMemoHarness;
    session.statusMessage = statusGeneratingMemo(harness, m_appLanguage).toStdString();
    updateSession(session);
    runMemoTail(session, transcript, harness, std::move(finish));
}

TranscriptDocument AppModel::mergeChunkTranscripts(const std::vector<TranscriptDocument>& documents,
                                                   const Uuid& sessionId, const std::string& languageHint) {
    TranscriptDocument merged;
    merged.sessionID = sessionId;
    std::optional<std::int64_t> largestCount;
    std::vector<std::string> rttms;
    for (const auto& document : documents) {
        merged.segments.insert(merged.segments.end(), document.segments.begin(), document.segments.end());
        const auto& diarization = document.diarization;
        merged.diarization.speakerTimeline.insert(merged.diarization.speakerTimeline.end(),
                                                  diarization.speakerTimeline.begin(),
                                                  diarization.speakerTimeline.end());
        largestCount = std::max(largestCount.value_or(diarization.speakerCount), diarization.speakerCount);
        if (diarization.rttm && !QString::fromStdString(*diarization.rttm).trimmed().isEmpty()) {
            rttms.push_back(*diarization.rttm);
        }
        if (!merged.languageHint && document.languageHint) {
            merged.languageHint = document.languageHint;
        }
    }
    std::stable_sort(merged.segments.begin(), merged.segments.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    auto& timeline = merged.diarization.speakerTimeline;
    std::stable_sort(timeline.begin(), timeline.end(),
                     [](const auto& a, const auto& b) { return a.start < b.start; });
    std::set<std::string> labels;
    for (const auto& turn : timeline) {
        labels.insert(turn.speakerLabel);
    }
    const auto distinct = static_cast<std::int64_t>(labels.size());
    merged.diarization.speakerCount = !largestCount || *largestCount < distinct ? distinct : *largestCount;
    if (!rttms.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < rttms.size(); ++i) {
            joined += (i == 0 ? "" : "\n") + rttms[i];
        }
        merged.diarization.rttm = std::move(joined);
    }
    if (!merged.languageHint) {
        merged.languageHint = languageHint;
    }
    return merged;
}

// ---- Sessions a closed app left half-way ----

void AppModel::recoverInterruptedSessions() {
    bool changed = false;
    std::vector<RecordingSession> recordings;
    for (auto& session : m_sessions) {
        const ProcessingState left = session.state;
        if (left != ProcessingState::recording && left != ProcessingState::transcribing &&
            left != ProcessingState::memoGenerating) {
            continue;
        }
        changed = true;
        session.errorMessage = interruptedSessionMessage(left, m_appLanguage).toStdString();
        if (left == ProcessingState::transcribing) {
            session.state = ProcessingState::transcriptionFailed;
            session.statusMessage = statusNoTranscript(m_appLanguage).toStdString();
            continue;
        }
        if (left == ProcessingState::memoGenerating) {
            session.state = ProcessingState::memoFailed;
            session.statusMessage = statusNoMemo(m_appLanguage).toStdString();
            continue;
        }
        session.state = ProcessingState::recordingFailed;
        // Which files play, and how long, is found out off the main thread; until then the
        // session says what its folder holds.
        const auto located = [](const FileStore::Result<std::filesystem::path>& path) {
            return path ? keptFile(*path) : std::nullopt;
        };
        const bool anyAudio =
            located(m_fileStore->audioURL(session.id, LinuxAudioCaptureService::kAudioFilename)) ||
            located(m_fileStore->systemAudioURL(session.id)) ||
            located(m_fileStore->microphoneAudioURL(session.id));
        session.originalAudioPath.reset();
        session.normalizedAudioPath.reset();
        if (anyAudio) {
            session.statusMessage = statusRecordingInterrupted(m_appLanguage).toStdString();
            recordings.push_back(session);
        } else {
            session.statusMessage = statusCaptureFailed(m_appLanguage).toStdString();
            session.errorMessage = interruptedRecordingWithoutAudioMessage(m_appLanguage).toStdString();
        }
    }
    if (!changed) {
        return;
    }
    saveSessionList();
    for (const auto& session : recordings) {
        settleRecoveredAudio(session);
    }
}

void AppModel::settleRecoveredAudio(const RecordingSession& session) {
    const auto path = [](const FileStore::Result<std::filesystem::path>& located) {
        return located ? std::optional<std::filesystem::path>(*located) : std::nullopt;
    };
    const auto whole = path(m_fileStore->audioURL(session.id, LinuxAudioCaptureService::kAudioFilename));
    const auto normalized = path(m_fileStore->normalizedAudioURL(session.id));
    const auto system = path(m_fileStore->systemAudioURL(session.id));
    const auto microphone = path(m_fileStore->microphoneAudioURL(session.id));
    if (!whole || !normalized) {
        return;
    }
    startBackgroundWork([tool = FFmpegAudioTool(m_ffmpegRunner), id = session.id, whole = *whole,
                         normalized = *normalized, system,
                         microphone](std::stop_token stop) -> MainThreadStep {
        const auto removeUnplayable = [](const std::filesystem::path& file) {
            std::error_code ignored;
            if (!playableFile(file) && std::filesystem::exists(file, ignored)) {
                std::filesystem::remove(file, ignored);
            }
        };
        const auto systemFile = playableFile(system);
        const auto microphoneFile = playableFile(microphone);
        if (!playableFile(whole) && (systemFile || microphoneFile)) {
            // A mix cut off by the close is made again from the sources. A failed mix leaves
            // the per-source files as they are; nothing else is lost.
            removeUnplayable(whole);
            removeUnplayable(normalized);
            (void)tool.mixCapturedAudio(systemFile, microphoneFile, whole, normalized, stop);
        }
        removeUnplayable(whole);
        removeUnplayable(normalized);
        const auto mix = playableFile(whole);
        const auto original = mix ? mix : systemFile ? systemFile : microphoneFile;
        const auto copy = playableFile(normalized);
        const auto seconds = keptAudioSeconds(mix, {systemFile, microphoneFile});
        return [id, original, copy, seconds](AppModel& model) {
            if (model.m_deletedSessionIDs.contains(id)) {
                return;
            }
            const auto found = std::find_if(model.m_sessions.begin(), model.m_sessions.end(),
                                            [&](const RecordingSession& s) { return s.id == id; });
            // A session reprocessed meanwhile has moved on and keeps what it has.
            if (found == model.m_sessions.end() || found->state != ProcessingState::recordingFailed) {
                return;
            }
            RecordingSession session = *found;
            session.originalAudioPath = original ? std::optional(original->string()) : std::nullopt;
            session.normalizedAudioPath = copy ? std::optional(copy->string()) : std::nullopt;
            session.duration = seconds.value_or(0);
            if (!original && !copy) {
                session.statusMessage = statusCaptureFailed(model.m_appLanguage).toStdString();
                session.errorMessage =
                    interruptedRecordingWithoutAudioMessage(model.m_appLanguage).toStdString();
            }
            model.updateSession(session);
            if (model.m_selectedSessionID == id) {
                model.refreshSelectedWaveform();
            }
        };
    });
}

} // namespace vz
