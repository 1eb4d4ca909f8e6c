#pragma once

#include "app/base/BackgroundWorkers.h"
#include "core/base/Uuid.h"
#include "core/records/ProcessingState.h"
#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"

#include <QObject>

#include <memory>

namespace vz {

class AppLibrary;
class AppPlayback;
class FileStore;
class SystemProcessRunner;

// The sessions a closed app left in the middle of their road: at start they become failed, their
// audio kept. Lives on the main thread.
class AppRecordingRecovery : public QObject {
    Q_OBJECT

public:
    // The library holds the sessions to recover; playback shows a settled recording's waveform
    // when it is selected.
    AppRecordingRecovery(AppLibrary& library, AppPlayback& playback, AppLanguage language,
                         std::shared_ptr<FileStore> store, std::shared_ptr<SystemProcessRunner> ffmpegRunner);
    ~AppRecordingRecovery() override;

    // Marks every session left recording, transcribing or writing its memo as failed, saves the
    // list once, and settles the audio of the recordings among them.
    void recoverInterruptedSessions();

    // The status of a recording whose capture failed with no audio kept.
    static QString statusCaptureFailed(AppLanguage language);
    // The status of a recording that broke or was cut off and kept its audio so far.
    static QString statusRecordingInterrupted(AppLanguage language);
    // The sentence of a session the app left half-way when it closed, by the state it was left in.
    static QString interruptedSessionMessage(ProcessingState state, AppLanguage language);
    // The same for a recording of which no audio reached the disk.
    static QString interruptedRecordingWithoutAudioMessage(AppLanguage language);

private:
    // Off the main thread: mixes a recovered recording's sources when no playable mix exists,
    // then sets its audio paths and its duration from what plays.
    void settleRecoveredAudio(const RecordingSession& session);

    AppLibrary& m_library;
    AppPlayback& m_playback;
    const AppLanguage m_language;
    std::shared_ptr<FileStore> m_store;
    std::shared_ptr<SystemProcessRunner> m_ffmpegRunner;
    // Last: stopped and joined before anything they use goes away.
    BackgroundWorkers<AppRecordingRecovery> m_workers;
};

} // namespace vz
