/*
 * Builds sample library records for tests: a fully filled session, audio chunks, a two-segment
 * transcript and a memo. Instants come from `at`, which records a non-fatal test failure on bad
 * text and still returns a default DateTime, so the helpers always give a value.
 */
#pragma once

#include "core/base/IsoDateTime.h"
#include "core/records/MemoArtifact.h"
#include "core/records/RecordedAudioChunk.h"
#include "core/records/RecordingSession.h"
#include "core/records/TranscriptDocument.h"
#include "core/base/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vz::test {

// "2025-01-31T09:05:00Z" as an instant; fails the test on a malformed text.
inline DateTime at(const std::string& text) {
    auto instant = IsoDateTime::parse(text);
    // EXPECT rather than ASSERT, because ASSERT's early return cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(instant) << text;
    return instant.value_or(DateTime{});
}

// A session with every field set, so that a stored file exercises every key.
inline RecordingSession fullSession(const std::string& title, const std::string& startedAt) {
    RecordingSession session;
    session.id = Uuid::generate();
    session.title = title;
    session.sourceMode = SourceMode::microphoneAndSystem;
    session.startedAt = at(startedAt);
    // endedAt is 3725 whole seconds after the start, while `duration` keeps the extra half second.
    session.endedAt = session.startedAt + std::chrono::seconds(3725);
    session.duration = 3725.5;
    // These paths are only text; no file is created. The generated id keeps each sample's folder
    // distinct.
    const std::string folder = "/home/user/.local/share/VuzadAdoze/Recordings/" + session.id.toString() + "/";
    session.originalAudioPath = folder + "audio.m4a";
    session.normalizedAudioPath = folder + "audio-16khz-mono.wav";
    session.rawCapturePath = folder + "raw-capture.mp4";
    session.transcriptPath = folder + "transcript-v1.json";
    session.memoPath = folder + "memo-v1.json";
    session.state = ProcessingState::complete;
    session.statusMessage = "Memo ready";
    // An error message is set even in the complete state, so the stored file carries that optional
    // key.
    session.errorMessage = "Last attempt: the memo tool timed out";
    return session;
}

inline RecordedAudioChunk chunk(std::int64_t index, const std::filesystem::path& folder) {
    RecordedAudioChunk value;
    value.index = index;
    // Chunk 3 starts at 1800 s and lasts 600 s, so consecutive chunks meet end to start.
    value.startOffset = 600.0 * static_cast<double>(index);
    value.duration = 600;
    value.mixedAudioURL = folder / ("chunk-" + std::to_string(index) + ".m4a");
    // For index 3 this gives "chunk-3.m4a" and "chunk 3-16khz-mono.wav", the second with a space.
    value.normalizedAudioURL = folder / ("chunk " + std::to_string(index) + "-16khz-mono.wav");
    return value;
}

inline TranscriptDocument transcript(const Uuid& sessionId, const std::string& firstLine) {
    TranscriptDocument document;
    document.sessionID = sessionId;
    document.languageHint = "pt";
    TranscriptSegment first;
    first.id = Uuid::generate();
    first.start = 0;
    first.end = 2.5;
    first.speakerLabel = "Speaker A";
    first.text = firstLine;
    first.confidence = 0.92;
    // The second segment copies the first and then overrides fields; its confidence is cleared so
    // that one segment has none.
    TranscriptSegment second = first;
    second.id = Uuid::generate();
    second.start = 2.5;
    second.end = 4;
    second.speakerLabel = "Speaker B";
    second.text = "Olá, tudo bem? / sim";
    second.confidence.reset();
    document.segments = {first, second};
    document.diarization.speakerCount = 2;
    // The timeline spans the same 0–2.5 and 2.5–4 second ranges as the two segments.
    document.diarization.speakerTimeline = {
        SpeakerTimelineSegment{Uuid::generate(), 0, 2.5, "Speaker A"},
        SpeakerTimelineSegment{Uuid::generate(), 2.5, 4, "Speaker B"},
    };
    return document;
}

inline MemoArtifact memo(const std::string& title) {
    MemoArtifact value;
    value.suggestedTitle = title;
    value.summary = "We agreed on the plan.";
    value.bulletPoints = {"Budget approved"};
    value.topics = {"Budget", "Hiring"};
    value.actionItems = {"Ana sends the draft"};
    value.decisions = {};
    value.questions = {"Who owns QA?"};
    value.tags = {"planning"};
    // 64 characters, the length of a hex SHA-256 digest.
    value.sourceTranscriptHash = std::string(64, 'a');
    value.generatedAt = at("2025-01-31T10:00:00Z");
    value.memoHarness = MemoHarness::codex;
    return value;
}

} // namespace vz::test
