#pragma once

#include "app/model/AppPlayback.h"
#include "support/WaitUntil.h"

#include "ManualTimer.h"

#include <chrono>
#include <functional>

namespace vz::test {

// Runs events until `done` holds, ticking the playback clock (`clock`, the last timer the areas
// made) by hand while audio plays.
inline bool runPlaybackUntil(const AppPlayback& playback, ManualTimer* const& clock,
                             const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return waitUntil(
        [&] {
            if (playback.isPlaybackActive() && clock) {
                clock->tick();
            }
            return done();
        },
        limit);
}

} // namespace vz::test
