#pragma once

#include "app/model/AppError.h"
#include "app/model/RepeatingTimer.h"
#include "app/model/WorkerThreads.h"
#include "core/base/Uuid.h"
#include "core/records/RecordingSession.h"
#include "core/text/AppLanguage.h"
#include "media/levels/AudioWaveformAnalyzer.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QMediaPlayer;

namespace vz {

// Playback of the selected session's audio, and the waveform of that audio. Lives on the main
// thread; the waveform is read on a worker thread and comes back only for the session still
// selected.
class AppPlayback : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<double> selectedAudioWaveform READ selectedAudioWaveform WRITE
                   setSelectedAudioWaveform NOTIFY selectedAudioWaveformChanged)
    Q_PROPERTY(std::optional<vz::Uuid> playbackSessionID READ playbackSessionID WRITE setPlaybackSessionID
                   NOTIFY playbackSessionIDChanged)
    Q_PROPERTY(double playbackCurrentTime READ playbackCurrentTime WRITE setPlaybackCurrentTime NOTIFY
                   playbackCurrentTimeChanged)
    Q_PROPERTY(double playbackDuration READ playbackDuration WRITE setPlaybackDuration NOTIFY
                   playbackDurationChanged)
    Q_PROPERTY(
        bool isPlaybackActive READ isPlaybackActive WRITE setIsPlaybackActive NOTIFY isPlaybackActiveChanged)

public:
    static constexpr int kWaveformLevelCount = 96;
    static constexpr double kPlaybackTickSeconds = 0.1;

    // What playback asks of the rest of the application: the selection it plays and the banner
    // for its failures. The model is the host in the program; a test can stand in for it.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void showBanner(const QString& message) = 0;
        virtual std::optional<Uuid> selectedSessionID() const = 0;
        // The selected session, when it is in the library.
        virtual std::optional<RecordingSession> selectedSession() const = 0;
    };

    // `timerFactory` gives the playback clock.
    AppPlayback(std::unique_ptr<Host> host, AppLanguage language, RepeatingTimerFactory timerFactory);
    ~AppPlayback() override;

    const std::vector<double>& selectedAudioWaveform() const { return m_selectedAudioWaveform; }
    const std::optional<vz::Uuid>& playbackSessionID() const { return m_playbackSessionID; }
    double playbackCurrentTime() const { return m_playbackCurrentTime; }
    double playbackDuration() const { return m_playbackDuration; }
    bool isPlaybackActive() const { return m_isPlaybackActive; }

    void setSelectedAudioWaveform(const std::vector<double>& value);
    void setPlaybackSessionID(const std::optional<vz::Uuid>& value);
    void setPlaybackCurrentTime(double value);
    void setPlaybackDuration(double value);
    void setIsPlaybackActive(bool value);

    // Reads the selected session's waveform again off the main thread; a recording session has
    // none (it shows the live input levels).
    void refreshSelectedWaveform();
    // Drops the waveform and any read of it still running.
    void clearSelectedWaveform();
    // True while a read of a waveform runs, a stopped one too.
    bool isReadingWaveform() const { return !m_workers.idle(); }

    void togglePlayback();
    // Moves to `fraction` (0...1, clamped; NaN counts as 0) of the audio; never starts playing.
    void seekPlayback(double fraction);
    void pausePlayback();
    void stopPlayback();
    std::expected<void, AppError> loadPlayer(const Uuid& sessionId, const std::string& audioPath);
    void startPlaybackTimer();
    void refreshPlaybackProgress();

    // "Audio could not be played: " and the error's sentence, in `language`.
    static QString audioPlaybackFailedMessage(const AppError& error, AppLanguage language);

signals:
    void selectedAudioWaveformChanged();
    void playbackSessionIDChanged();
    void playbackCurrentTimeChanged();
    void playbackDurationChanged();
    void isPlaybackActiveChanged();

private:
    template <class T> void assign(T& member, const T& value, void (AppPlayback::*changed)()) {
        if (member == value) {
            member = value;
            return;
        }
        member = value;
        emit(this->*changed)();
    }

    void failPlayback(const AppError& error);
    void releasePlayer();
    void stopPlaybackTimer();
    void cancelWaveformTask();
    std::optional<RecordingSession> playableSelection() const;
    bool playerHolds(const Uuid& sessionId) const;
    double playerPositionSeconds() const;
    double playerDurationSeconds() const;
    bool playerIsPlaying() const;

    std::unique_ptr<Host> m_host;
    const AppLanguage m_language;
    RepeatingTimerFactory m_timerFactory;
    AudioWaveformAnalyzer m_waveformAnalyzer;

    std::vector<double> m_selectedAudioWaveform;
    std::optional<vz::Uuid> m_playbackSessionID;
    double m_playbackCurrentTime{0};
    double m_playbackDuration{0};
    bool m_isPlaybackActive{false};

    std::unique_ptr<QMediaPlayer> m_audioPlayer;
    std::unique_ptr<RepeatingTimer> m_playbackTimer;
    // Requesting a stop drops the waveform read that is running.
    std::optional<std::stop_source> m_waveformTask;
    // What the player cannot say while it is still opening the file.
    double m_playbackFileDuration = 0;
    std::optional<qint64> m_pendingSeekMs;
    bool m_playWhenLoaded = false;
    // How long the playing position has been seen standing still, and when it was last looked at.
    std::chrono::steady_clock::duration m_playbackStillFor{};
    std::chrono::steady_clock::time_point m_playbackLastCheckedAt;
    qint64 m_lastPlaybackPositionMs = -1;
    // Last: a waveform read still running is stopped and joined before anything above goes.
    WorkerThreads<AppPlayback> m_workers{*this};
};

} // namespace vz
