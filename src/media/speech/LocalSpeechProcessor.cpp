/*
 * Transcribes an audio file with the provider's whisperTranscriber while a second thread diarizes
 * the same samples. It then attributes the words to speakers and builds a TranscriptDocument whose
 * times are rebased if needed and shifted by a start offset. relabelSpeakers reruns only the
 * diarization over a full recording and gives each existing segment the label of the turn that
 * overlaps it most. Labels are letters derived from the speaker index, in the system's preferred
 * app language. The templates rebaseBeyondEnd and shiftBy serve both segment and timeline types
 * and need only mutable start and end members.
 */
#include "media/speech/LocalSpeechProcessor.h"

#include "core/base/WorkGuard.h"
#include "core/text/UnicodeText.h"
#include "core/text/TextCatalog.h"
#include "platform/speech/SpeechAudioLoader.h"

#include <algorithm>
#include <thread>

namespace vz {
namespace {

template <typename Item>
std::vector<Item> rebaseBeyondEnd(std::vector<Item> items, std::optional<double> audioDuration) {
    // Without a positive duration (NaN included) or without items, nothing moves.
    if (!audioDuration || !(*audioDuration > 0) || items.empty()) {
        return items;
    }
    double minStart = items.front().start;
    double maxEnd = items.front().end;
    for (const auto& item : items) {
        minStart = std::min(minStart, item.start);
        maxEnd = std::max(maxEnd, item.end);
    }
    // Only when every stamp lies more than a second past the end of the file: the recogniser then
    // counted from somewhere else, and the stamps are moved back to start at zero.
    if (!(*audioDuration + 1 < minStart && *audioDuration + 1 < maxEnd)) {
        return items;
    }
    // Worked example: with a duration of 60 and stamps 120–125 and 130–140, the stamps become 0–5
    // and 10–20.
    for (auto& item : items) {
        item.start = std::max(0.0, item.start - minStart);
        // Each end stays at or after its own start.
        item.end = std::max(item.start, item.end - minStart);
    }
    return items;
}

template <typename Item> std::vector<Item> shiftBy(std::vector<Item> items, double offset) {
    // An exact zero skips the loop.
    if (offset == 0) {
        return items;
    }
    for (auto& item : items) {
        item.start += offset;
        item.end += offset;
    }
    return items;
}

} // namespace

LocalSpeechProcessor::LocalSpeechProcessor(std::string modelName,
                                           std::shared_ptr<SpeechEngineProviding> engineProvider,
                                           LoadAudioSamples loadAudioSamples)
    : m_modelName(std::move(modelName)), m_engineProvider(std::move(engineProvider)),
      m_loadAudioSamples(std::move(loadAudioSamples)) {}

std::expected<std::vector<float>, SpeechEngineError>
LocalSpeechProcessor::defaultLoadAudioSamples(const std::string& path) {
    return SpeechAudioLoader::loadMonoSamples(path);
}

// Every field is set explicitly, so the decoding does not depend on DecodingOptions' own defaults.
// Only the language comes from the caller.
DecodingOptions LocalSpeechProcessor::decodingOptions(const std::optional<std::string>& language) {
    DecodingOptions options;
    options.verbose = false;
    options.task = DecodingTask::transcribe;
    options.language = language;
    options.temperature = 0.0f;
    options.temperatureIncrementOnFallback = 0.2f;
    options.temperatureFallbackCount = 5;
    options.sampleLength = 224;
    options.topK = 5;
    options.usePrefillPrompt = true;
    options.usePrefillCache = true;
    options.detectLanguage = std::nullopt;
    options.skipSpecialTokens = true;
    options.withoutTimestamps = false;
    options.wordTimestamps = true;
    options.maxInitialTimestamp = std::nullopt;
    options.maxWindowSeek = std::nullopt;
    options.clipTimestamps = {};
    options.windowClipTime = 1.0f;
    options.promptTokens = std::nullopt;
    options.prefixTokens = std::nullopt;
    options.suppressBlank = false;
    options.suppressTokens = std::nullopt;
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    options.concurrentWorkerCount = std::nullopt;
    options.chunkingStrategy = ChunkingStrategy::voiceActivity;
    return options;
}

std::expected<TranscriptDocument, SpeechProcessingFailure>
LocalSpeechProcessor::transcribeAndDiarize(const std::filesystem::path& audioFile, const Uuid& sessionID,
                                           const std::optional<std::string>& languageHint, double startOffset,
                                           std::stop_token stop) {
    // The language is read from the system on every call and is used for speaker labels.
    const AppLanguage language = preferredAppLanguage(systemPreferredLanguages());
    // The engine is obtained before the audio is loaded, and any failure here returns before the
    // diarization thread exists.
    auto transcriber = m_engineProvider->whisperTranscriber(m_modelName, stop);
    if (!transcriber) {
        return std::unexpected(transcriber.error());
    }
    const auto samples = m_loadAudioSamples(audioFile.string());
    if (!samples) {
        return std::unexpected(samples.error());
    }
    // The length in seconds, from the sample count at the loader's rate. It is used only to detect
    // stamps past the end of the file.
    const double duration = double(samples->size()) / SpeechAudioLoader::kSampleRateHz;

    // The turns need no words, so they are found while the words are recognised. Leaving this
    // function early (an error, an empty transcript, a stop) stops and joins the diarization.
    std::expected<std::shared_ptr<const SpeakerDiarizing>, SpeechEngineError> diarizer =
        std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    std::expected<DiarizationOutput, SpeechEngineError> turns =
        std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    // The lambda captures samples, diarizer and turns by reference. Because the jthread is
    // declared after them, its destructor requests a stop and joins before they are destroyed on
    // every early return.
    std::jthread diarization([&](std::stop_token diarizationStop) {
        WorkGuard::run(
            [&] {
                diarizer = m_engineProvider->speakerDiarizer(diarizationStop);
                if (diarizer) {
                    turns = (*diarizer)->diarizeSamples(*samples, diarizationStop);
                }
            },
            [&](const std::exception_ptr& failure) {
                const SpeechEngineError error(SpeechEngineError::Case::diarizationFailed,
                                              WorkGuard::describe(failure));
                if (!diarizer) {
                    diarizer = std::unexpected(error);
                }
                turns = std::unexpected(error);
            });
    });
    // Forwards the caller's stop to the diarization thread, and runs at once if a stop is already
    // requested. Being declared after the thread, it is removed before the thread is joined.
    const std::stop_callback forwardStop(stop, [&] { diarization.request_stop(); });

    // Runs on this thread while the diarization reads the same samples.
    auto transcription = (*transcriber)->transcribeSamples(*samples, decodingOptions(languageHint), stop);
    if (!transcription) {
        return std::unexpected(transcription.error());
    }
    // Results that hold no segments at all count as an empty transcript, and this is checked
    // before waiting for the diarization.
    const bool anySegment =
        std::ranges::any_of(*transcription, [](const auto& r) { return !r.segments.empty(); });
    if (!anySegment) {
        return std::unexpected(SpeechProcessingError::emptyTranscript());
    }
    // diarizer and turns are only read after this join, once the thread can no longer write them.
    diarization.join();
    if (!diarizer) {
        return std::unexpected(diarizer.error());
    }
    if (!turns) {
        return std::unexpected(turns.error());
    }
    auto payload = (*diarizer)->attribute(*turns, *transcription, sessionID.toString(), language);
    auto segments = makeTranscriptSegments(*transcription, payload.attributedSegments, language);
    // Stamps are first compared with this file's own length and only then moved. For example, an
    // offset of 300 turns a segment at 2–4 into 302–304.
    segments = offsetSegments(normalizeLocalSegments(std::move(segments), duration), startOffset);
    auto timeline =
        offsetTimeline(normalizeLocalTimeline(std::move(payload.timeline), duration), startOffset);

    TranscriptDocument document;
    document.sessionID = sessionID;
    // Without a hint, the language of the first result is used; that result exists because
    // anySegment found a segment.
    document.languageHint =
        languageHint ? languageHint : std::optional<std::string>(transcription->front().language);
    document.segments = std::move(segments);
    document.diarization.speakerCount = payload.speakerCount;
    document.diarization.speakerTimeline = std::move(timeline);
    document.diarization.rttm = std::move(payload.rttm);
    return document;
}

std::expected<TranscriptDocument, SpeechProcessingFailure>
LocalSpeechProcessor::relabelSpeakers(const TranscriptDocument& document,
                                      const std::filesystem::path& fullAudioFile, std::stop_token stop) {
    const AppLanguage language = preferredAppLanguage(systemPreferredLanguages());
    auto samples = m_loadAudioSamples(fullAudioFile.string());
    if (!samples) {
        return std::unexpected(samples.error());
    }
    auto diarizer = m_engineProvider->speakerDiarizer(stop);
    if (!diarizer) {
        return std::unexpected(diarizer.error());
    }
    // Here the diarization runs on the calling thread, with no second thread.
    auto turns = (*diarizer)->diarizeSamples(*samples, stop);
    if (!turns) {
        return std::unexpected(turns.error());
    }
    // An empty transcription is passed, so only the timeline, speaker count and rttm of the
    // payload are used.
    auto payload = (*diarizer)->attribute(*turns, {}, document.sessionID.toString(), language);
    // With no timeline, the document comes back unchanged, including its old diarization.
    if (payload.timeline.empty()) {
        return document;
    }
    TranscriptDocument relabelled = document;
    for (auto& segment : relabelled.segments) {
        // A segment that no turn overlaps keeps its old label.
        if (auto label = bestSpeakerLabel(segment, payload.timeline)) {
            segment.speakerLabel = *label;
        }
    }
    // Only labels and diarization change; the text, times and IDs of the segments stay as they
    // were.
    relabelled.diarization.speakerCount = payload.speakerCount;
    relabelled.diarization.speakerTimeline = std::move(payload.timeline);
    relabelled.diarization.rttm = std::move(payload.rttm);
    return relabelled;
}

std::vector<TranscriptSegment> LocalSpeechProcessor::makeTranscriptSegments(
    const std::vector<TranscriptionResult>& transcription,
    const std::vector<std::vector<SpeakerSegment>>& attributedSegments) {
    return makeTranscriptSegments(transcription, attributedSegments,
                                  preferredAppLanguage(systemPreferredLanguages()));
}

std::vector<TranscriptSegment> LocalSpeechProcessor::makeTranscriptSegments(
    const std::vector<TranscriptionResult>& transcription,
    const std::vector<std::vector<SpeakerSegment>>& attributedSegments, AppLanguage language) {
    std::vector<TranscriptSegment> segments;
    for (const auto& group : attributedSegments) {
        for (const auto& speakerSegment : group) {
            // Segments whose text is empty or only whitespace after trimming are dropped.
            std::string text = UnicodeText::trimmed(speakerSegment.text());
            if (text.empty()) {
                continue;
            }
            segments.push_back(
                {Uuid::generate(), double(speakerSegment.start), double(speakerSegment.end),
                 label(speakerSegment.hasSingleSpeaker() ? std::optional<int>(speakerSegment.speakers.front())
                                                         : std::nullopt,
                       language),
                 std::move(text), std::nullopt});
        }
    }
    if (!segments.empty()) {
        return segments;
    }
    // Nothing could be attributed: fall back to the recogniser's own segments, unlabelled.
    for (const auto& result : transcription) {
        for (const auto& recognised : result.segments) {
            std::optional<double> confidence;
            // The confidence is the mean word probability, summed in float; a segment without
            // words gets none. Unlike the attributed path, empty texts are kept here.
            if (recognised.words && !recognised.words->empty()) {
                float sum = 0;
                for (const auto& word : *recognised.words) {
                    sum += word.probability;
                }
                confidence = double(sum / static_cast<float>(recognised.words->size()));
            }
            segments.push_back({Uuid::generate(), double(recognised.start), double(recognised.end),
                                label(std::nullopt, language), UnicodeText::trimmed(recognised.text),
                                confidence});
        }
    }
    return segments;
}

std::vector<TranscriptSegment>
LocalSpeechProcessor::normalizeLocalSegments(std::vector<TranscriptSegment> segments,
                                             std::optional<double> audioDuration) {
    return rebaseBeyondEnd(std::move(segments), audioDuration);
}

std::vector<SpeakerTimelineSegment>
LocalSpeechProcessor::normalizeLocalTimeline(std::vector<SpeakerTimelineSegment> timeline,
                                             std::optional<double> audioDuration) {
    return rebaseBeyondEnd(std::move(timeline), audioDuration);
}

std::vector<TranscriptSegment> LocalSpeechProcessor::offsetSegments(std::vector<TranscriptSegment> segments,
                                                                    double offset) {
    return shiftBy(std::move(segments), offset);
}

std::vector<SpeakerTimelineSegment>
LocalSpeechProcessor::offsetTimeline(std::vector<SpeakerTimelineSegment> timeline, double offset) {
    return shiftBy(std::move(timeline), offset);
}

std::optional<std::string>
LocalSpeechProcessor::bestSpeakerLabel(const TranscriptSegment& segment,
                                       const std::vector<SpeakerTimelineSegment>& timeline) {
    const SpeakerTimelineSegment* best = nullptr;
    double bestOverlap = 0;
    for (const auto& turn : timeline) {
        // Worked example: a turn at 0–5 and a segment at 3–8 overlap by min(5, 8) − max(0, 3) = 2.
        const double overlap =
            std::max(0.0, std::min(turn.end, segment.end) - std::max(turn.start, segment.start));
        // Strictly greater: on a tie the earlier turn keeps the place.
        if (overlap > 0 && (best == nullptr || overlap > bestOverlap)) {
            best = &turn;
            bestOverlap = overlap;
        }
    }
    // When nothing overlaps by more than zero, no label is given.
    if (best == nullptr) {
        return std::nullopt;
    }
    return best->speakerLabel;
}

std::string LocalSpeechProcessor::label(std::optional<int> speakerIndex) {
    return label(speakerIndex, preferredAppLanguage(systemPreferredLanguages()));
}

std::string LocalSpeechProcessor::label(std::optional<int> speakerIndex, AppLanguage language) {
    // Indices are 0 and above; a negative one gets the unknown label rather than a character
    // before "A".
    if (!speakerIndex || *speakerIndex < 0) {
        return std::string(TextCatalog::text(AppText::unknownSpeaker, language));
    }
    // Worked example: index 0 gives "A" and 2 gives "C"; the letters wrap after 26, so 27 gives
    // "B".
    const std::string letter(1, static_cast<char>('A' + *speakerIndex % 26));
    return TextCatalog::phrase(AppPhrase::speakerLabel, language, {{"letter", letter}});
}

} // namespace vz
