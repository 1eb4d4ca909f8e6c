#pragma once

#include "app/model/AppPlayback.h"
#include "app/model/AppRecordingRecovery.h"
#include "core/process/SystemProcessRunner.h"

#include "ManualTimer.h"
#include "LibraryAlone.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// The recovery of the sessions a closed app left half-way, built alone over a library built alone
// and a playback that reads the library's selection; ffmpeg is run as the program runs it. The test
// writes the library's files into `library.root` before start(), which opens the library as the
// model does at start, with the recovery right after the list is read.
struct RecoveryAlone {
    class PlaybackHost final : public AppPlayback::Host {
    public:
        explicit PlaybackHost(RecoveryAlone& owner) : m_owner(owner) {}

        void showBanner(const QString& message) override { m_owner.library.banners.push_back(message); }
        std::optional<Uuid> selectedSessionID() const override {
            return m_owner.library.library->selectedSessionID();
        }
        std::optional<RecordingSession> selectedSession() const override {
            return m_owner.library.library->selectedSession();
        }

    private:
        RecoveryAlone& m_owner;
    };

    LibraryAlone library;
    std::unique_ptr<AppPlayback> playback;
    std::unique_ptr<AppRecordingRecovery> recovery;

    explicit RecoveryAlone(const std::vector<std::string>& languages = {"en-US"}) : library(languages) {
        playback = std::make_unique<AppPlayback>(std::make_unique<PlaybackHost>(*this), library.language,
                                                 [] { return std::make_unique<ManualTimer>(); });
        recovery =
            std::make_unique<AppRecordingRecovery>(*library.library, *playback, library.language,
                                                   library.store, std::make_shared<SystemProcessRunner>());
    }

    ~RecoveryAlone() {
        recovery.reset();
        playback.reset();
    }

    // Reads the list, fails what was left half-way, then selects the newest session and reads its
    // files and every memo. True once those reads have come back.
    bool start() {
        AppLibrary& opened = *library.library;
        opened.loadLibrary();
        recovery->recoverInterruptedSessions();
        const auto& sessions = opened.sessions();
        opened.setSelectedSessionID(sessions.empty() ? std::nullopt
                                                     : std::optional<Uuid>(sessions.front().id));
        opened.refreshSelectedSidecars();
        opened.warmLibraryMemoMetadata();
        return library.startUpReadsSettled();
    }

    RecoveryAlone(const RecoveryAlone&) = delete;
    RecoveryAlone& operator=(const RecoveryAlone&) = delete;
};

} // namespace vz::test
