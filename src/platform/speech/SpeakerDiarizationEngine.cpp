/*
 * Runs the diarization pipeline on one buffer: speech regions, then piece embeddings, then speaker
 * indices from clustering the pieces, then labels, each step fed by the results of the ones
 * before. load reads the parameters from the cache repository before building, while make builds
 * from given ones. diarize wraps the steps so that a thrown exception becomes a diarizationFailed
 * error, and cancellation is checked between steps.
 */
#include "platform/speech/SpeakerDiarizationEngine.h"

#include "core/base/WorkGuard.h"
#include "platform/speech/DiarizerParameterFiles.h"
#include "platform/speech/MfccExtractor.h"
#include "platform/speech/PieceClustering.h"
#include "platform/speech/PieceEmbedder.h"
#include "platform/speech/PieceLabeller.h"
#include "platform/speech/SpeakerSegmenter.h"

#include <algorithm>

namespace vz {

std::shared_ptr<const SpeakerDiarizationEngine> SpeakerDiarizationEngine::make(const Parameters& parameters,
                                                                               const Settings& settings) {
    // new rather than std::make_shared, since the constructor is private.
    return std::shared_ptr<const SpeakerDiarizationEngine>(
        new SpeakerDiarizationEngine(parameters, settings));
}

std::expected<std::shared_ptr<const SpeakerDiarizationEngine>, SpeechEngineError>
SpeakerDiarizationEngine::load(const Settings& settings) {
    auto parameters = DiarizerParameterFiles::read(settings.repositoryFolder);
    if (!parameters) {
        // The parameter files' error is passed on unchanged.
        return std::unexpected(parameters.error());
    }
    return make(*parameters, settings);
}

std::expected<DiarizationOutput, SpeechEngineError>
SpeakerDiarizationEngine::diarize(std::span<const float> samples, std::stop_token stop) const {
    // Whatever goes wrong inside, on this thread or on a worker of its own, is this run's error.
    return WorkGuard::run(
        [&] { return diarizeSteps(samples, stop); },
        [](const std::exception_ptr& failure) -> std::expected<DiarizationOutput, SpeechEngineError> {
            // The caught exception's description becomes the error's text.
            return std::unexpected(
                SpeechEngineError(SpeechEngineError::Case::diarizationFailed, WorkGuard::describe(failure)));
        });
}

std::expected<DiarizationOutput, SpeechEngineError>
SpeakerDiarizationEngine::diarizeSteps(std::span<const float> samples, std::stop_token stop) const {
    DiarizationOutput output;
    if (samples.empty()) {
        // No samples: an empty output, with no step run.
        return output;
    }
    const auto& seg = m_parameters.segmenter;
    const auto& emb = m_parameters.embedder;
    // At least one segmenter worker; the embedder uses the same count unless its own is set.
    const int workers = std::max(1, m_settings.segmenterWorkers);
    const int embedderWorkers = m_settings.embedderWorkers.value_or(workers);

    // 1. Speech regions.
    const auto segmentation = SpeakerSegmenter::segment(samples, {.segmenter = seg,
                                                                  .backgroundShare = emb.backgroundShare,
                                                                  .fullRedundancy = m_settings.fullRedundancy,
                                                                  .workers = workers});
    if (segmentation.regions.empty()) {
        // Without speech regions nothing follows, and this return comes before the stop check, so
        // a stopped run on silent audio still succeeds.
        return output;
    }
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    // 2. What the usable frames sound like, the pieces, and what each piece sounds like.
    auto described = PieceEmbedder::embed(
        samples, segmentation,
        {.segmenter = seg, .embedder = emb, .workers = workers, .embedderWorkers = embedderWorkers}, stop);
    if (!described) {
        // The embedder's own error, cancellation included, is passed on.
        return std::unexpected(described.error());
    }
    // 3. Speakers.
    const auto speakers =
        PieceClustering::speakersOf(*described,
                                    {.clusterer = m_parameters.clusterer,
                                     .pitchWeight = emb.pitchWeight,
                                     .speechOverFloorDb = SpeakerSegmenter::speechOverFloorDb(segmentation)},
                                    stop);
    if (!speakers) {
        // A clustering that gives no result counts as cancelled.
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    // The highest speaker index plus one, e.g. indices {0, 2, 1, 2} give 3; no pieces give 0.
    output.speakerCount = speakers->empty() ? 0 : *std::max_element(speakers->begin(), speakers->end()) + 1;
    // 4. Labels.
    const double duration = double(samples.size()) / MfccExtractor::kSampleRateHz;
    output.segments = PieceLabeller::label(*described, *speakers, segmentation,
                                           {.segmenter = seg, .durationSeconds = duration});
    return output;
}

} // namespace vz
