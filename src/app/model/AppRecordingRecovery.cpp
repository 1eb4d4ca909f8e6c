/*
 * At start-up, turns sessions the app left mid-recording, mid-transcription or mid-memo into
 * failed sessions and, for recordings, settles which audio files are kept.
 * recoverInterruptedSessions edits the sessions in one reviseSessionsThenSave pass on the main
 * thread: it clears recorded audio paths and collects the recordings that still have some audio
 * file. Each collected recording goes to settleRecoveredAudio, which runs on m_workers, remixes or
 * deletes files that do not play, and returns a step. That step writes paths and duration into the
 * session only if the session is still recordingFailed and not deleted. The static helpers give
 * the localized texts both stages use.
 */
#include "app/model/AppRecordingRecovery.h"

#include "app/base/AppLog.h"
#include "app/model/AppLibrary.h"
#include "app/model/AppLocalization.h"
#include "app/model/AppMemos.h"
#include "app/model/AppPlayback.h"
#include "app/model/KeptAudioFiles.h"
#include "core/library/FileStore.h"
#include "core/process/SystemProcessRunner.h"
#include "media/capture/RecordingOutput.h"
#include "media/ffmpeg/FFmpegAudioTool.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace vz {

QString AppRecordingRecovery::statusCaptureFailed(AppLanguage language) {
    return AppLocalization::value(AppText::recordingNotSaved, language);
}

QString AppRecordingRecovery::statusRecordingInterrupted(AppLanguage language) {
    return AppLocalization::value(AppText::recordingInterrupted, language);
}

// Only transcribing and memoGenerating get a sentence of their own; recording and any other state
// fall through to the recording sentence.
QString AppRecordingRecovery::interruptedSessionMessage(ProcessingState state, AppLanguage language) {
    switch (state) {
    case ProcessingState::transcribing:
        return AppLocalization::value(AppText::interruptedWhileTranscribing, language);
    case ProcessingState::memoGenerating:
        return AppLocalization::value(AppText::interruptedWhileWritingMemo, language);
    default:
        break;
    }
    return AppLocalization::value(AppText::interruptedWhileRecording, language);
}

QString AppRecordingRecovery::interruptedRecordingWithoutAudioMessage(AppLanguage language) {
    return AppLocalization::value(AppText::interruptedWithoutAudio, language);
}

AppRecordingRecovery::AppRecordingRecovery(AppLibrary& library, AppPlayback& playback, AppLanguage language,
                                           std::shared_ptr<FileStore> store,
                                           std::shared_ptr<SystemProcessRunner> ffmpegRunner)
    : m_library(library), m_playback(playback), m_language(language), m_store(std::move(store)),
      m_ffmpegRunner(std::move(ffmpegRunner)) {}

AppRecordingRecovery::~AppRecordingRecovery() = default;

void AppRecordingRecovery::recoverInterruptedSessions() {
    // The language is read once, so the revising callback and every text helper below use the same
    // value.
    const AppLanguage language = m_language;
    std::vector<RecordingSession> recordings;
    // The callback returns false for sessions in any other state, leaving them as they are, and
    // true for each session it edited.
    m_library.reviseSessionsThenSave([&](RecordingSession& session) {
        const ProcessingState left = session.state;
        if (left != ProcessingState::recording && left != ProcessingState::transcribing &&
            left != ProcessingState::memoGenerating) {
            return false;
        }
        // Set from the state the session was left in, before that state is overwritten; the
        // no-audio branch below replaces it again.
        session.errorMessage = AppRecordingRecovery::interruptedSessionMessage(left, language).toStdString();
        if (left == ProcessingState::transcribing) {
            session.state = ProcessingState::transcriptionFailed;
            session.statusMessage = AppMemos::statusNoTranscript(language).toStdString();
            return true;
        }
        if (left == ProcessingState::memoGenerating) {
            session.state = ProcessingState::memoFailed;
            session.statusMessage = AppMemos::statusNoMemo(language).toStdString();
            return true;
        }
        // Only a session left in recording reaches this point.
        session.state = ProcessingState::recordingFailed;
        // Which files play, and how long, is found out off the main thread; until then the
        // session says what its folder holds.
        const auto located = [](const FileStore::Result<std::filesystem::path>& path) {
            // A failed store lookup counts as no file; otherwise keptFile decides whether the
            // located path is kept.
            return path ? keptFile(*path) : std::nullopt;
        };
        // Stops at the first file found among the whole mix, the system source and the microphone
        // source, so one surviving source is enough to count as audio.
        const bool anyAudio = located(m_store->audioURL(session.id, RecordingOutput::kAudioFilename)) ||
                              located(m_store->systemAudioURL(session.id)) ||
                              located(m_store->microphoneAudioURL(session.id));
        // Cleared whatever was found; only the worker sets them again, from files that actually
        // play.
        session.originalAudioPath.reset();
        session.normalizedAudioPath.reset();
        if (anyAudio) {
            session.statusMessage = AppRecordingRecovery::statusRecordingInterrupted(language).toStdString();
            // Copied after the edits above, so the worker gets the session already recordingFailed
            // and without paths.
            recordings.push_back(session);
        } else {
            // With no file at all nothing is settled, and the no-audio sentence replaces the one
            // set above.
            session.statusMessage = AppRecordingRecovery::statusCaptureFailed(language).toStdString();
            session.errorMessage =
                AppRecordingRecovery::interruptedRecordingWithoutAudioMessage(language).toStdString();
        }
        return true;
    });
    // Started only after reviseSessionsThenSave has returned, so settling begins once every
    // session has been revised.
    for (const auto& session : recordings) {
        settleRecoveredAudio(session);
    }
}

void AppRecordingRecovery::settleRecoveredAudio(const RecordingSession& session) {
    // The worker captures only the shared store, its own FFmpegAudioTool and the session id;
    // everything that touches the library happens in the step it returns.
    m_workers.start(
        QPointer<AppRecordingRecovery>(this),
        [store = m_store, tool = FFmpegAudioTool(m_ffmpegRunner),
         id = session.id](std::stop_token stop) -> BackgroundWorkers<AppRecordingRecovery>::Step {
            const auto path = [](const FileStore::Result<std::filesystem::path>& located) {
                return located ? std::optional<std::filesystem::path>(*located) : std::nullopt;
            };
            const auto whole = path(store->audioURL(id, RecordingOutput::kAudioFilename));
            const auto normalized = path(store->normalizedAudioURL(id));
            const auto system = path(store->systemAudioURL(id));
            const auto microphone = path(store->microphoneAudioURL(id));
            // Without a location for the mix or for the normalized copy there is nowhere to write,
            // and the empty step leaves the session as it is.
            if (!whole || !normalized) {
                return {};
            }
            // Deletes a file only when it exists and does not play; a failed removal is logged and
            // otherwise ignored.
            const auto removeUnplayable = [](const std::filesystem::path& file) {
                std::error_code error;
                if (!playableFile(file) && std::filesystem::exists(file, error) &&
                    !std::filesystem::remove(file, error) && error) {
                    logFailure(captureLog(), "removing a recovered file that does not play", error.message());
                }
            };
            const auto systemFile = playableFile(system);
            const auto microphoneFile = playableFile(microphone);
            // Remixes only when the mix does not play but at least one source does, for example a
            // mix cut short by the close next to an intact microphone file.
            if (!playableFile(whole) && (systemFile || microphoneFile)) {
                // A mix cut off by the close is made again from the sources. A failed mix leaves
                // the per-source files as they are; nothing else is lost.
                removeUnplayable(*whole);
                removeUnplayable(*normalized);
                // Given whichever sources play and both destinations, and it receives the stop
                // token so the mix can be cut off when the workers stop.
                if (auto mixed = tool.mixCapturedAudio(systemFile, microphoneFile, *whole, *normalized, stop);
                    !mixed) {
                    logFailure(captureLog(), "mixing a recovered recording again",
                               AppError(mixed.error()).description());
                }
            }
            // Runs again after a mix attempt, so unplayable output of a failed mix is not kept; it
            // also runs when no remix was tried.
            removeUnplayable(*whole);
            removeUnplayable(*normalized);
            const auto mix = playableFile(whole);
            // The original prefers the mix, then the system source, then the microphone; with no
            // mix and only a microphone file, the microphone file becomes the original.
            const auto original = mix ? mix : systemFile ? systemFile : microphoneFile;
            const auto copy = playableFile(normalized);
            // If keptAudioSeconds yields nothing, the step below stores a duration of 0.
            const auto seconds = keptAudioSeconds(mix, {systemFile, microphoneFile});
            return [id, original, copy, seconds](AppRecordingRecovery& recovery) {
                AppLibrary& library = recovery.m_library;
                // A session deleted while the worker ran stays deleted.
                if (library.deletedSessionIDs().contains(id)) {
                    return;
                }
                const auto& sessions = library.sessions();
                const auto found = std::find_if(sessions.begin(), sessions.end(),
                                                [&](const RecordingSession& s) { return s.id == id; });
                // A session reprocessed meanwhile has moved on and keeps what it has.
                if (found == sessions.end() || found->state != ProcessingState::recordingFailed) {
                    return;
                }
                // A copy is edited and handed to updateSession rather than changing the library's
                // list in place.
                RecordingSession session = *found;
                session.originalAudioPath = original ? std::optional(original->string()) : std::nullopt;
                session.normalizedAudioPath = copy ? std::optional(copy->string()) : std::nullopt;
                session.duration = seconds.value_or(0);
                // When neither the original nor the copy plays, the session takes the same
                // capture-failed texts used when no file was found at start.
                if (!original && !copy) {
                    const AppLanguage language = recovery.m_language;
                    session.statusMessage = AppRecordingRecovery::statusCaptureFailed(language).toStdString();
                    session.errorMessage =
                        AppRecordingRecovery::interruptedRecordingWithoutAudioMessage(language).toStdString();
                }
                library.updateSession(session);
                // Only the selected session's waveform is redrawn.
                if (library.selectedSessionID() == id) {
                    recovery.m_playback.refreshSelectedWaveform();
                }
            };
        },
        [](const std::string& cause) -> BackgroundWorkers<AppRecordingRecovery>::Step {
            // The session stays as it was found, failed, its files where they are.
            logFailure(captureLog(), "settling a recovered recording", cause);
            // The empty step changes nothing.
            return {};
        });
}

} // namespace vz
