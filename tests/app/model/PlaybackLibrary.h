#pragma once

#include "support/AudioFixtures.h"
#include "support/HeadlessSoundServer.h"
#include "support/LibrarySamples.h"
#include "support/OpenStore.h"
#include "support/TestApplication.h"
#include "support/ToneCapture.h"

#include "core/records/RecordingSession.h"
#include "platform/av/AudioSampleBufferFileWriter.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vz::test {

// A private sound server to play into, and the application, with the multimedia backend chosen
// before any multimedia object exists, as the application's entry point does. Empty, with
// `error` set, when the server does not start.
inline std::unique_ptr<HeadlessSoundServer> startPlaybackSoundServer(std::string& error) {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    auto server = HeadlessSoundServer::start(error);
    if (server) {
        testApplication();
    }
    return server;
}

// Two sessions whose audio differs, so their waveforms differ: a steady tone and a tone that
// grows louder, written into `folder`.
inline std::vector<RecordingSession> twoRecordings(const std::filesystem::path& folder) {
    std::vector<RecordingSession> sessions;
    for (int number = 0; number < 2; ++number) {
        RecordingSession session = fullSession("Take " + std::to_string(number), "2026-02-01T12:00:00Z");
        session.startedAt -= std::chrono::hours(number);
        const auto file = folder / ("take-" + std::to_string(number) + ".wav");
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
    return sessions;
}

// The same two sessions, their audio in `folder`, in the library at `root`.
inline std::vector<RecordingSession> storeTwoRecordings(const std::filesystem::path& folder,
                                                        const std::filesystem::path& root) {
    std::vector<RecordingSession> sessions = twoRecordings(folder);
    EXPECT_TRUE(openStore(root)->saveSessions(sessions));
    return sessions;
}

// One complete session whose recorded audio is `file`, in the library at `root`.
inline RecordingSession storeRecording(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto store = openStore(root);
    RecordingSession session = fullSession("Take", "2026-02-01T12:00:00Z");
    session.originalAudioPath = file.string();
    session.normalizedAudioPath.reset();
    EXPECT_TRUE(store->saveSessions({session}));
    return session;
}

// A stereo tone written the way the capture writes its files: fragmented AAC.
inline void writeFragmentedTone(const std::filesystem::path& file, double seconds) {
    EXPECT_TRUE(writeToneCapture(file, seconds));
}

} // namespace vz::test
