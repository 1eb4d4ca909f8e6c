#pragma once

#include "support/AudioFixtures.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"

#include "AppModelFixture.h"

#include <string>
#include <vector>

namespace vz::test {

// Two sessions whose audio differs, so their waveforms differ: a steady tone and a tone that
// grows louder.
inline std::vector<RecordingSession> storeTwoRecordings(AppModelFixture& fixture) {
    auto store = openStore(fixture.defaultRoot);
    std::vector<RecordingSession> sessions;
    for (int number = 0; number < 2; ++number) {
        RecordingSession session = fullSession("Take " + std::to_string(number), "2026-02-01T12:00:00Z");
        session.startedAt -= std::chrono::hours(number);
        const auto file = fixture.dir / ("take-" + std::to_string(number) + ".wav");
        auto samples = sineTone(440, 0.5, 16000, 1, 3);
        if (number == 1) {
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] *= static_cast<float>(i) / static_cast<float>(samples.size());
            }
        }
        writeWav(file, samples, 16000, 1);
        session.normalizedAudioPath = file.string();
        session.originalAudioPath.reset();
        sessions.push_back(session);
    }
    EXPECT_TRUE(store->saveSessions(sessions));
    return sessions;
}

} // namespace vz::test
