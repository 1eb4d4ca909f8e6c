#pragma once

#include "app/model/AppLibrary.h"
#include "app/model/AppPlayback.h"

#include <memory>
#include <optional>
#include <vector>

namespace vz::test {

// The library's host wired to playback as the model wires them, keeping the banners it is given;
// it records nothing and forgets no chunks unless a fixture with a recording road says otherwise.
class PlaybackLibraryHost : public AppLibrary::Host {
public:
    PlaybackLibraryHost(std::vector<QString>& banners, const std::unique_ptr<AppPlayback>& playback)
        : m_banners(banners), m_playback(playback) {}

    void showBanner(const QString& message) override { m_banners.push_back(message); }
    std::optional<Uuid> playbackSessionID() const override { return m_playback->playbackSessionID(); }
    void stopPlayback() override { m_playback->stopPlayback(); }
    void clearWaveform() override { m_playback->clearSelectedWaveform(); }
    void refreshWaveform() override { m_playback->refreshSelectedWaveform(); }
    bool isStoppingRecording() const override { return false; }
    void forgetChunks(const Uuid&) override {}

private:
    std::vector<QString>& m_banners;
    const std::unique_ptr<AppPlayback>& m_playback;
};

} // namespace vz::test
