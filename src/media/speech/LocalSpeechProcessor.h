#pragma once

#include "core/records/SpeakerTimelineSegment.h"
#include "core/records/TranscriptSegment.h"
#include "media/speech/SpeechEngineProviding.h"
#include "media/speech/SpeechProcessing.h"

#include <functional>
#include <memory>
#include <optional>

namespace vz {

// Transcription on the device: recognises a file with fixed decoding settings, diarizes the same
// audio, labels each segment with its speaker, repairs time stamps that lie beyond the file and
// shifts everything by the file's place in the recording. Keeps no state between calls; the
// engines live in the provider.
//
// Each file is decoded once, to 16 kHz mono; the same samples go to both engines and give the
// file's duration. The speaker turns are found on a second thread while the words are recognised.
// Every label of one call is in the language read from the system at the start of that call.
class LocalSpeechProcessor final : public SpeechProcessing {
public:
    using LoadAudioSamples =
        std::function<std::expected<std::vector<float>, SpeechEngineError>(const std::string& path)>;

    static std::expected<std::vector<float>, SpeechEngineError>
    defaultLoadAudioSamples(const std::string& path);

    LocalSpeechProcessor(std::string modelName, std::shared_ptr<SpeechEngineProviding> engineProvider,
                         LoadAudioSamples loadAudioSamples = defaultLoadAudioSamples);

    const std::string& modelName() const { return m_modelName; }

    std::expected<TranscriptDocument, SpeechProcessingFailure>
    transcribeAndDiarize(const std::filesystem::path& audioFile, const Uuid& sessionID,
                         const std::optional<std::string>& languageHint, double startOffset,
                         std::stop_token stop = {}) override;

    std::expected<TranscriptDocument, SpeechProcessingFailure>
    relabelSpeakers(const TranscriptDocument& document, const std::filesystem::path& fullAudioFile,
                    std::stop_token stop = {}) override;

    // The decoding settings of every transcription, with the language hint (none: detect).
    static DecodingOptions decodingOptions(const std::optional<std::string>& language);

    static std::vector<TranscriptSegment>
    makeTranscriptSegments(const std::vector<TranscriptionResult>& transcription,
                           const std::vector<std::vector<SpeakerSegment>>& attributedSegments);
    static std::vector<TranscriptSegment>
    makeTranscriptSegments(const std::vector<TranscriptionResult>& transcription,
                           const std::vector<std::vector<SpeakerSegment>>& attributedSegments,
                           AppLanguage language);
    static std::vector<TranscriptSegment> normalizeLocalSegments(std::vector<TranscriptSegment> segments,
                                                                 std::optional<double> audioDuration);
    static std::vector<SpeakerTimelineSegment>
    normalizeLocalTimeline(std::vector<SpeakerTimelineSegment> timeline, std::optional<double> audioDuration);
    static std::vector<TranscriptSegment> offsetSegments(std::vector<TranscriptSegment> segments,
                                                         double offset);
    static std::vector<SpeakerTimelineSegment> offsetTimeline(std::vector<SpeakerTimelineSegment> timeline,
                                                              double offset);
    static std::optional<std::string> bestSpeakerLabel(const TranscriptSegment& segment,
                                                       const std::vector<SpeakerTimelineSegment>& timeline);

    // "Speaker A"... in the user's language (read anew from the system at each call); the unknown
    // speaker's label for none.
    static std::string label(std::optional<int> speakerIndex);
    static std::string label(std::optional<int> speakerIndex, AppLanguage language);

private:
    const std::string m_modelName;
    const std::shared_ptr<SpeechEngineProviding> m_engineProvider;
    const LoadAudioSamples m_loadAudioSamples;
};

} // namespace vz
