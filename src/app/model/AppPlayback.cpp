#include "app/model/AppPlayback.h"

#include "app/base/AppLog.h"
#include "app/base/MainThreadHop.h"
#include "app/model/AppLocalization.h"
#include "core/text/TextCatalog.h"
#include "platform/av/AudioFileDecoder.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace vz {

namespace {

// How long a playing position may stand still before the sound output counts as gone.
constexpr auto kStalledPlaybackLimit = std::chrono::seconds(3);
// The most one check adds to that: the player brings its position up to date on this thread,
// so a longer gap between checks (the thread was busy or the machine starved it) shows
// nothing about the output.
constexpr auto kLongestCountedCheckGap = std::chrono::milliseconds(500);
// Position changes smaller than this do not count as moving.
constexpr qint64 kPlaybackPositionWobbleMs = 50;

QString noSoundOutputSentence(AppLanguage language) {
    return QString::fromUtf8(TextCatalog::text(AppText::noSoundOutput, language));
}

} // namespace

AppPlayback::AppPlayback(std::unique_ptr<Host> host, AppLanguage language, RepeatingTimerFactory timerFactory)
    : m_host(std::move(host)), m_language(language), m_timerFactory(std::move(timerFactory)) {}

AppPlayback::~AppPlayback() {
    releasePlayer();
    cancelWaveformTask();
}

// ---- Waveform ----

void AppPlayback::cancelWaveformTask() {
    if (m_waveformTask) {
        m_waveformTask->request_stop();
        m_waveformTask.reset();
    }
}

void AppPlayback::clearSelectedWaveform() {
    setSelectedAudioWaveform({});
    cancelWaveformTask();
}

void AppPlayback::refreshSelectedWaveform() {
    cancelWaveformTask();
    const std::optional<RecordingSession> session = m_host->selectedSession();
    const std::optional<std::string> audio = session ? session->bestAudioPath() : std::nullopt;
    setSelectedAudioWaveform({});
    // A recording session shows the live input levels instead.
    if (!session || session->state == ProcessingState::recording || !audio) {
        return;
    }
    m_waveformTask = m_workers.start(
        [analyzer = m_waveformAnalyzer, file = std::filesystem::path(*audio),
         id = session->id](std::stop_token stop) -> WorkerThreads<AppPlayback>::Step {
            auto levels = analyzer.levels(file, kWaveformLevelCount, stop);
            if (stop.stop_requested()) {
                return {};
            }
            if (!levels) {
                // The card shows no bars; the file's own fault shows when it is played.
                logFailure(libraryLog(), "The waveform could not be read", levels.error().description());
            }
            return [id, levels = levels.value_or(std::vector<double>{})](AppPlayback& playback) {
                // A result for a selection that has moved on is dropped.
                if (playback.m_host->selectedSessionID() == id) {
                    playback.setSelectedAudioWaveform(levels);
                }
            };
        },
        [](const std::string& cause) -> WorkerThreads<AppPlayback>::Step {
            // As for a file that cannot be read: no bars.
            logFailure(libraryLog(), "The waveform could not be read", cause);
            return {};
        });
}

// ---- Playback ----

QString AppPlayback::audioPlaybackFailedMessage(const AppError& error, AppLanguage language) {
    const std::string sentence = AppLocalization::localizedError(error, language).toStdString();
    return QString::fromStdString(
        TextCatalog::phrase(AppPhrase::audioPlaybackFailed, language, {{"error", sentence}}));
}

void AppPlayback::failPlayback(const AppError& error) {
    stopPlayback();
    m_host->showBanner(audioPlaybackFailedMessage(error, m_language));
}

void AppPlayback::releasePlayer() {
    if (!m_audioPlayer) {
        return;
    }
    QMediaPlayer* player = m_audioPlayer.release();
    player->disconnect(this);
    player->stop();
    // It may be the sender of the signal being handled; its output is its child.
    if (QCoreApplication::instance()) {
        player->deleteLater();
    } else {
        delete player;
    }
    m_pendingSeekMs.reset();
    m_playWhenLoaded = false;
}

std::optional<RecordingSession> AppPlayback::playableSelection() const {
    std::optional<RecordingSession> session = m_host->selectedSession();
    if (!session || session->state == ProcessingState::recording || !session->bestAudioPath()) {
        return std::nullopt;
    }
    return session;
}

bool AppPlayback::playerHolds(const Uuid& sessionId) const {
    return m_audioPlayer && m_playbackSessionID == sessionId;
}

double AppPlayback::playerPositionSeconds() const {
    if (!m_audioPlayer) {
        return 0;
    }
    const qint64 ms = m_pendingSeekMs ? *m_pendingSeekMs : m_audioPlayer->position();
    return static_cast<double>(ms) / 1000.0;
}

double AppPlayback::playerDurationSeconds() const {
    if (!m_audioPlayer) {
        return 0;
    }
    const qint64 ms = m_audioPlayer->duration();
    return ms > 0 ? static_cast<double>(ms) / 1000.0 : m_playbackFileDuration;
}

bool AppPlayback::playerIsPlaying() const {
    return m_audioPlayer &&
           (m_playWhenLoaded || m_audioPlayer->playbackState() == QMediaPlayer::PlayingState);
}

void AppPlayback::togglePlayback() {
    const std::optional<RecordingSession> session = playableSelection();
    if (!session) {
        return;
    }
    if (m_playbackSessionID == session->id && m_isPlaybackActive) {
        pausePlayback();
        return;
    }
    if (!playerHolds(session->id)) {
        if (auto loaded = loadPlayer(session->id, *session->bestAudioPath()); !loaded) {
            failPlayback(loaded.error());
            return;
        }
    }
    // Playing with no sound server reachable crashes the media backend.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        failPlayback(AppError::other(noSoundOutputSentence(m_language).toStdString()));
        return;
    }
    if (m_audioPlayer->mediaStatus() == QMediaPlayer::LoadingMedia) {
        m_playWhenLoaded = true;
    } else {
        m_audioPlayer->play();
    }
    m_lastPlaybackPositionMs = -1;
    m_playbackLastCheckedAt = std::chrono::steady_clock::now();
    setPlaybackSessionID(session->id);
    setIsPlaybackActive(true);
    startPlaybackTimer();
    refreshPlaybackProgress();
}

void AppPlayback::seekPlayback(double fraction) {
    const std::optional<RecordingSession> session = playableSelection();
    if (!session) {
        return;
    }
    if (!playerHolds(session->id)) {
        if (auto loaded = loadPlayer(session->id, *session->bestAudioPath()); !loaded) {
            failPlayback(loaded.error());
            return;
        }
    }
    // NaN counts as 0.
    const double clamped = fraction > 1 ? 1 : (fraction > 0 ? fraction : 0);
    const auto ms = static_cast<qint64>(clamped * playerDurationSeconds() * 1000.0);
    if (m_audioPlayer->mediaStatus() == QMediaPlayer::LoadingMedia) {
        m_pendingSeekMs = ms;
    } else {
        m_audioPlayer->setPosition(ms);
    }
    m_lastPlaybackPositionMs = -1;
    refreshPlaybackProgress();
}

void AppPlayback::pausePlayback() {
    if (m_audioPlayer) {
        m_playWhenLoaded = false;
        m_audioPlayer->pause();
    }
    setIsPlaybackActive(false);
    stopPlaybackTimer();
    refreshPlaybackProgress();
}

void AppPlayback::stopPlayback() {
    releasePlayer();
    setPlaybackSessionID(std::nullopt);
    setPlaybackCurrentTime(0);
    setPlaybackDuration(0);
    setIsPlaybackActive(false);
    stopPlaybackTimer();
}

std::expected<void, AppError> AppPlayback::loadPlayer(const Uuid& sessionId, const std::string& audioPath) {
    stopPlaybackTimer();
    // The player opens files asynchronously and says little about why one fails; reading the
    // file first gives the banner at once, with the length the container states.
    auto decoder = AudioFileDecoder::open(audioPath);
    if (!decoder) {
        return std::unexpected(AppError::other(decoder.error().description()));
    }
    const int rate = decoder->fileSampleRateHz();
    const double duration =
        rate > 0 ? static_cast<double>(decoder->fileLengthFrames()) / static_cast<double>(rate) : 0;

    auto player = std::make_unique<QMediaPlayer>();
    auto* output = new QAudioOutput(player.get());
    player->setAudioOutput(output);
    QMediaPlayer* raw = player.get();
    connect(raw, &QMediaPlayer::errorOccurred, this, [this, raw](QMediaPlayer::Error, const QString& text) {
        if (m_audioPlayer.get() == raw) {
            failPlayback(AppError::other(text.toStdString()));
        }
    });
    connect(raw, &QMediaPlayer::mediaStatusChanged, this, [this, raw](QMediaPlayer::MediaStatus status) {
        if (m_audioPlayer.get() != raw || status == QMediaPlayer::LoadingMedia) {
            return;
        }
        if (m_pendingSeekMs) {
            raw->setPosition(*std::exchange(m_pendingSeekMs, std::nullopt));
        }
        if (std::exchange(m_playWhenLoaded, false)) {
            raw->play();
        }
    });
    player->setSource(QUrl::fromLocalFile(QString::fromStdString(audioPath)));

    releasePlayer();
    m_audioPlayer = std::move(player);
    m_playbackFileDuration = duration;
    setPlaybackSessionID(sessionId);
    setPlaybackCurrentTime(0);
    setPlaybackDuration(duration);
    setIsPlaybackActive(false);
    return {};
}

void AppPlayback::startPlaybackTimer() {
    stopPlaybackTimer();
    m_playbackTimer = m_timerFactory();
    // Each tick only queues the refresh, which may end the timer it came from.
    m_playbackTimer->start(kPlaybackTickSeconds, [guard = QPointer<AppPlayback>(this)] {
        postToMainThread(guard, [](AppPlayback& playback) { playback.refreshPlaybackProgress(); });
    });
}

void AppPlayback::stopPlaybackTimer() {
    if (m_playbackTimer) {
        m_playbackTimer->stop();
        m_playbackTimer.reset();
    }
}

void AppPlayback::refreshPlaybackProgress() {
    if (!m_audioPlayer) {
        setPlaybackCurrentTime(0);
        setPlaybackDuration(0);
        setIsPlaybackActive(false);
        stopPlaybackTimer();
        return;
    }
    const double position = playerPositionSeconds();
    const double duration = playerDurationSeconds();
    setPlaybackCurrentTime(position);
    setPlaybackDuration(duration);
    const bool playing = playerIsPlaying();
    if (!playing && m_isPlaybackActive) {
        // Ran out (or was interrupted).
        setIsPlaybackActive(false);
        stopPlaybackTimer();
        if (m_audioPlayer->mediaStatus() == QMediaPlayer::EndOfMedia ||
            position >= std::max(0.0, duration - 0.05)) {
            m_audioPlayer->setPosition(0);
            setPlaybackCurrentTime(0);
        }
        return;
    }
    if (playing && m_audioPlayer->mediaStatus() != QMediaPlayer::LoadingMedia) {
        // The backend reports no error when the sound server goes away: the position just stops.
        const qint64 ms = m_audioPlayer->position();
        const auto now = std::chrono::steady_clock::now();
        const auto sinceLastCheck = now - std::exchange(m_playbackLastCheckedAt, now);
        // A dead output may leave the reported position wobbling by a millisecond or two, which
        // is not playing.
        if (m_lastPlaybackPositionMs < 0 ||
            std::abs(ms - m_lastPlaybackPositionMs) >= kPlaybackPositionWobbleMs) {
            m_lastPlaybackPositionMs = ms;
            m_playbackStillFor = {};
        } else if ((m_playbackStillFor += std::min<std::chrono::steady_clock::duration>(
                        sinceLastCheck, kLongestCountedCheckGap)) >= kStalledPlaybackLimit) {
            // Stopping or destroying a player whose sound output died waits forever for the
            // backend's output thread, so that player is left behind, cut off from the model.
            QMediaPlayer* stalled = m_audioPlayer.release();
            stalled->disconnect(this);
            failPlayback(AppError::other(noSoundOutputSentence(m_language).toStdString()));
        }
    }
}

// ---- Properties ----

void AppPlayback::setSelectedAudioWaveform(const std::vector<double>& value) {
    assign(m_selectedAudioWaveform, value, &AppPlayback::selectedAudioWaveformChanged);
}

void AppPlayback::setPlaybackSessionID(const std::optional<vz::Uuid>& value) {
    assign(m_playbackSessionID, value, &AppPlayback::playbackSessionIDChanged);
}

void AppPlayback::setPlaybackCurrentTime(double value) {
    assign(m_playbackCurrentTime, value, &AppPlayback::playbackCurrentTimeChanged);
}

void AppPlayback::setPlaybackDuration(double value) {
    assign(m_playbackDuration, value, &AppPlayback::playbackDurationChanged);
}

void AppPlayback::setIsPlaybackActive(bool value) {
    assign(m_isPlaybackActive, value, &AppPlayback::isPlaybackActiveChanged);
}

} // namespace vz
