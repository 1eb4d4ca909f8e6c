#pragma once

#include "core/library/FileStore.h"
#include "support/LibrarySamples.h"
#include "support/ToneCapture.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vz::test {

// Writes into `store` a finished meeting as the program keeps one: `seconds` of tone as its recorded
// audio, a transcript and a memo with `tags`. Gives the session to list in the index; none when a
// file could not be written.
inline std::optional<RecordingSession> writeFinishedSession(FileStore& store, const std::string& title,
                                                            const std::string& startedAt, int seconds,
                                                            std::vector<std::string> tags) {
    RecordingSession session = fullSession(title, startedAt);
    session.errorMessage.reset();
    const auto folder = store.createSessionDirectory(session.id);
    if (!folder) {
        return std::nullopt;
    }
    const auto audio = *folder / "audio.m4a";
    if (!writeToneCapture(audio, seconds)) {
        return std::nullopt;
    }
    session.originalAudioPath = audio.string();
    session.normalizedAudioPath.reset();
    session.rawCapturePath.reset();
    session.duration = seconds;
    session.endedAt = session.startedAt + std::chrono::seconds(seconds);
    const auto transcriptPath = store.saveTranscript(transcript(session.id, "Hello there"), session.id);
    if (!transcriptPath) {
        return std::nullopt;
    }
    session.transcriptPath = transcriptPath->string();
    MemoArtifact written = memo(title);
    written.tags = std::move(tags);
    const auto memoPath = store.saveMemo(written, session.id);
    if (!memoPath) {
        return std::nullopt;
    }
    session.memoPath = memoPath->string();
    return session;
}

} // namespace vz::test
