#pragma once

#include "app/model/AppPlayback.h"
#include "support/WaitUntil.h"

#include "ManualTimer.h"

#include <chrono>
#include <functional>
#include <optional>

namespace vz::test {

// Runs events until `done` holds, ticking the playback clock (`clock`, the last timer the areas
// made) by hand while audio plays, as often as its interval says, as the program's timer would:
// each tick redraws what shows the position, and a tick on every pass (every few milliseconds)
// kept the window's thread busy redrawing while the player waited for it.
inline bool runPlaybackUntil(const AppPlayback& playback, ManualTimer* const& clock,
                             const std::function<bool()>& done, std::chrono::milliseconds limit) {
    std::optional<std::chrono::steady_clock::time_point> lastTick;
    return waitUntil(
        [&] {
            if (playback.isPlaybackActive() && clock) {
                const auto now = std::chrono::steady_clock::now();
                const auto interval = std::chrono::duration<double>(clock->interval());
                if (!lastTick || now - *lastTick >= interval) {
                    clock->tick();
                    lastTick = now;
                }
            }
            return done();
        },
        limit);
}

// Only a program that neither plays nor gives up waits this out: the playback's own stall check
// gives up one whose position stands still within seconds.
inline constexpr std::chrono::seconds kPlaybackPatience{30};

// Runs until the position passes `seconds` or the playback ends (played out, or given up with a
// banner); true for the first. The position moves as fast as the sound server takes the audio,
// which on a starved machine is slower than the clock, so this waits for what the program makes
// of the playback rather than for a time.
inline bool runPlaybackPast(const AppPlayback& playback, ManualTimer* const& clock, double seconds) {
    runPlaybackUntil(
        playback, clock,
        [&] { return playback.playbackCurrentTime() > seconds || !playback.isPlaybackActive(); },
        kPlaybackPatience);
    return playback.playbackCurrentTime() > seconds;
}

} // namespace vz::test
