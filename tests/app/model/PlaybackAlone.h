#pragma once

#include "app/model/AppPlayback.h"
#include "support/TestApplication.h"
#include "support/WaitUntil.h"

#include "ManualTimer.h"
#include "PlaybackClock.h"
#include "AreaServices.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// Playback built alone: a host that stands in for the library with the sessions and the
// selection the test sets, and keeps the banners it is given; the playback clock is a timer the
// test ticks. A test that plays what the library selects assembles the areas (AssembledAreas).
struct PlaybackAlone : AreaServices {
    class Host final : public AppPlayback::Host {
    public:
        explicit Host(PlaybackAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.banners.push_back(message); }
        std::optional<Uuid> selectedSessionID() const override { return m_owner.selected; }
        std::optional<RecordingSession> selectedSession() const override {
            const auto& sessions = m_owner.sessions;
            const auto found = std::find_if(sessions.begin(), sessions.end(), [&](const RecordingSession& s) {
                return s.id == m_owner.selected;
            });
            return found == sessions.end() ? std::nullopt : std::optional<RecordingSession>(*found);
        }

    private:
        PlaybackAlone& m_owner;
    };

    std::filesystem::path root = dir / "library";
    AppLanguage language;
    std::vector<RecordingSession> sessions;
    std::optional<Uuid> selected;
    std::vector<QString> banners;
    ManualTimer* lastTimer = nullptr;
    std::unique_ptr<AppPlayback> playback;

    explicit PlaybackAlone(const std::vector<std::string>& languages = {"en-US"})
        : AreaServices("vz-playback"), language(preferredAppLanguage(languages)) {
        playback = std::make_unique<AppPlayback>(std::make_unique<Host>(*this), language, [this] {
            auto timer = std::make_unique<ManualTimer>();
            lastTimer = timer.get();
            return timer;
        });
    }

    ~PlaybackAlone() { playback.reset(); }

    // Selects a session as the library does once the selection's files are read: its waveform is
    // read again.
    void select(const std::optional<Uuid>& sessionId) {
        selected = sessionId;
        playback->refreshSelectedWaveform();
    }

    // The banner on screen: the last one shown.
    std::optional<QString> banner() const {
        return banners.empty() ? std::nullopt : std::optional<QString>(banners.back());
    }

    // Runs events until `done` holds, ticking the playback clock by hand while audio plays.
    bool runPlaybackUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        return test::runPlaybackUntil(*playback, lastTimer, done, limit);
    }

    PlaybackAlone(const PlaybackAlone&) = delete;
    PlaybackAlone& operator=(const PlaybackAlone&) = delete;
};

// Waits until every waveform read of playback, stopped ones too, has ended and what it sent back to
// the main thread has run: a check made after this sees all that work was ever going to do.
inline bool backgroundReadsSettled(const AppPlayback& playback) {
    return waitUntil([&] { return !playback.isReadingWaveform(); }, std::chrono::seconds(30)) &&
           drainPostedEvents();
}

} // namespace vz::test
