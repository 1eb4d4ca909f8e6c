// The transcription of a recording's chunks built alone over a library: each chunk once, one at a
// time in order, its list and transcript written beside it, and the chunk transcripts merged.
#include "app/model/AppChunkTranscription.h"

#include "ChunksAlone.h"
#include "QtPrinters.h"
#include "RecordingRoadFakes.h"
#include "support/LibrarySamples.h"
#include "support/TestApplication.h"

#include <gtest/gtest.h>

namespace vz {
namespace {
namespace VZ_TEST_FILE {

namespace fs = std::filesystem;
using test::Gate;
using test::waitUntil;

RecordedAudioChunk chunkAt(std::int64_t index, const fs::path& folder) {
    RecordedAudioChunk chunk = test::chunk(index, folder);
    chunk.startOffset = 600 * static_cast<double>(index);
    chunk.duration = 600;
    return chunk;
}

TEST(AppChunkTranscriptionTest, ChunksAreTranscribedOnceEachOneAtATimeInOrder) {
    test::testApplication();
    const std::pair<const char*, const char*> hints[] = {{"en-US", "en"}, {"pt-BR", "pt"}, {"es-ES", "es"}};
    for (const auto& [language, hint] : hints) {
        SCOPED_TRACE(language);
        Gate gate;
        auto speech = std::make_shared<test::FakeSpeech>();
        speech->gate = &gate;
        speech->answer = [](double offset) -> std::optional<test::FakeSpeech::Result> {
            if (offset == 600) {
                return std::unexpected(
                    SpeechEngineError(SpeechEngineError::Case::recognitionFailed, "engine"));
            }
            if (offset == 1800) {
                return std::unexpected(SpeechProcessingError::emptyTranscript());
            }
            return std::nullopt;
        };
        test::ChunksAlone area(speech, {language});
        AppChunkTranscription& chunks = *area.chunks;
        FileStore& store = *area.library.store;
        const Uuid id = Uuid::generate();
        chunks.reset(id);
        const fs::path folder = *store.chunkDirectory(id);
        for (int index = 0; index < 4; ++index) {
            chunks.enqueue(chunkAt(index, folder), id);
        }
        chunks.enqueue(chunkAt(0, folder), id); // reported again
        ASSERT_TRUE(waitUntil([&] { return chunks.recordingChunks().size() == 4 && gate.arrivals() == 1; }));
        // The manifest lists every chunk while the first is still being transcribed.
        area.library.flushSessionSaves();
        const auto manifest = store.loadChunkManifest(id);
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->size(), 4u);
        gate.open();
        ASSERT_TRUE(
            waitUntil([&] { return chunks.chunkTranscripts().size() + chunks.failures().size() == 4; }));
        const auto calls = speech->calls();
        ASSERT_EQ(calls.size(), 4u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].startOffset, 600.0 * static_cast<double>(i));
            EXPECT_EQ(calls[i].hint, std::optional<std::string>(hint));
        }
        EXPECT_EQ(speech->mostAtOnce(), 1);
        ASSERT_EQ(chunks.failures().size(), 1u);
        EXPECT_TRUE(chunks.failures().front().find("1") != std::string::npos);
        EXPECT_EQ(chunks.chunkTranscripts().count(1), 0u);
        // The silent chunk is an empty transcript, saved like the others.
        ASSERT_EQ(chunks.chunkTranscripts().count(3), 1u);
        EXPECT_TRUE(chunks.chunkTranscripts().at(3).segments.empty());
        EXPECT_EQ(chunks.chunkTranscripts().at(3).diarization.speakerCount, 0);
        const auto silent = store.loadChunkTranscript(id, 3);
        ASSERT_TRUE(silent && *silent);
        EXPECT_TRUE((*silent)->segments.empty());
    }
}

TEST(AppChunkTranscriptionTest, MergeOfChunkTranscripts) {
    const Uuid id = Uuid::generate();
    const auto document = [&](std::vector<double> starts, std::vector<std::string> labels, std::int64_t count,
                              std::optional<std::string> rttm,
                              std::optional<std::string> hint = std::nullopt) {
        TranscriptDocument d;
        d.sessionID = Uuid::generate();
        d.languageHint = std::move(hint);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            TranscriptSegment segment;
            segment.id = Uuid::generate();
            segment.start = starts[i];
            segment.end = starts[i] + 1;
            segment.speakerLabel = labels[i % labels.size()];
            segment.text = std::to_string(starts[i]);
            d.segments.push_back(segment);
            d.diarization.speakerTimeline.push_back(
                {Uuid::generate(), segment.start, segment.end, segment.speakerLabel});
        }
        d.diarization.speakerCount = count;
        d.diarization.rttm = std::move(rttm);
        return d;
    };
    // Time order across chunks; equal starts keep the earlier chunk first.
    const auto first = document({5, 0}, {"A"}, 2, std::nullopt);
    const auto second = document({605, 600, 5}, {"B"}, 3, std::nullopt);
    const TranscriptDocument merged = AppChunkTranscription::mergeChunkTranscripts({first, second}, id, "pt");
    std::vector<double> starts;
    for (const auto& s : merged.segments) {
        starts.push_back(s.start);
    }
    EXPECT_EQ(starts, (std::vector<double>{0, 5, 5, 600, 605}));
    EXPECT_EQ(merged.segments[1].speakerLabel, "A");
    EXPECT_EQ(merged.segments[2].speakerLabel, "B");
    EXPECT_EQ(merged.sessionID, id);
    EXPECT_EQ(merged.languageHint, std::optional<std::string>("pt"));
    EXPECT_EQ(merged.diarization.speakerTimeline.size(), 5u);
    EXPECT_EQ(merged.diarization.rttm, std::nullopt);

    struct CountCase {
        std::vector<TranscriptDocument> documents;
        std::int64_t count;
    };
    const CountCase counts[] = {
        {{document({0}, {"A"}, 2, std::nullopt), document({600}, {"B"}, 3, std::nullopt)}, 3},
        {{document({0, 1}, {"A", "B"}, 1, std::nullopt), document({600}, {"C"}, 1, std::nullopt)}, 3},
        {{}, 0},
    };
    for (const auto& c : counts) {
        EXPECT_EQ(
            AppChunkTranscription::mergeChunkTranscripts(c.documents, id, "en").diarization.speakerCount,
            c.count);
    }

    const auto rttm = AppChunkTranscription::mergeChunkTranscripts(
        {document({0}, {"A"}, 1, std::nullopt, "es"), document({1}, {"A"}, 1, std::string(" \n\t ")),
         document({2}, {"A"}, 1, std::string("SPEAKER x 1 0.00 1.00 <NA> <NA> A <NA> <NA>\n"))},
        id, "en");
    EXPECT_EQ(rttm.diarization.rttm,
              std::optional<std::string>("SPEAKER x 1 0.00 1.00 <NA> <NA> A <NA> <NA>\n"));
    EXPECT_EQ(rttm.languageHint, std::optional<std::string>("es"));
    const auto two = AppChunkTranscription::mergeChunkTranscripts(
        {document({0}, {"A"}, 1, std::string("one")), document({1}, {"A"}, 1, std::string("two"))}, id, "en");
    EXPECT_EQ(two.diarization.rttm, std::optional<std::string>("one\ntwo"));
}

} // namespace VZ_TEST_FILE
} // namespace
} // namespace vz
