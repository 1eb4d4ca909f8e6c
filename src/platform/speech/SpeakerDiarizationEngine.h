#pragma once

#include "platform/speech/DiarizationOutput.h"
#include "platform/speech/SpeechEngineError.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace vz {

// Our own speaker diarizer for 16 kHz mono audio, in three stages:
//  1. segmenter: voice-activity detection over analysis windows (half-overlapping ones with full
//     redundancy, each frame then decided by the vote of the windows covering it), split over
//     worker threads, giving speech regions;
//  2. embedder: each region cut into pieces of a few seconds, each piece described by the mean
//     and spread of its MFCCs over its speech frames;
//  3. clusterer: average-linkage agglomerative clustering of the pieces up to a distance
//     threshold, then every cluster holding less than a minimum share of the speech is folded
//     into its nearest neighbour, so one voice's odd moments never become a second speaker.
// Its parameters are small files in three folders of its cache repository, written there with the
// defaults on first load and read back on every load. Immutable once loaded; calls may overlap.
class SpeakerDiarizationEngine {
public:
    struct SegmenterParameters {
        double windowSeconds = 8.0;
        double aboveFloorDb = 18.0;
        double absoluteFloorDb = -55.0;
        double minSpeechSeconds = 0.12;
        double minSilenceSeconds = 0.20;
    };
    // A piece's embedding is its median log2 pitch times `pitchWeight`, then the means of
    // cepstral coefficients 1..n each divided by its scale: roughly how much that coefficient
    // wanders within one voice, so every dimension counts in units of a voice's own spread.
    struct EmbedderParameters {
        int coefficients = 13;
        double pieceSeconds = 2.5;
        double pitchWeight = 10.0;
        std::vector<double> cepstralScales = {6.0, 4.0, 5.0, 4.5, 2.0, 2.4, 2.7, 2.3, 3.0, 1.7, 2.0, 1.9};
    };
    struct ClustererParameters {
        double distanceThreshold = 2.35;
        double minSpeechShare = 0.08;
    };
    struct Parameters {
        SegmenterParameters segmenter;
        EmbedderParameters embedder;
        ClustererParameters clusterer;
    };

    struct Settings {
        std::filesystem::path repositoryFolder; // the diarizer's cache repository
        bool fullRedundancy = true;
        int segmenterWorkers = 4;
        std::optional<int> embedderWorkers; // none: one per segmenter worker
    };

    static std::expected<std::shared_ptr<const SpeakerDiarizationEngine>, SpeechEngineError>
    load(const Settings& settings);
    // Without touching the disk, for tests and benchmarks.
    static std::shared_ptr<const SpeakerDiarizationEngine> make(const Parameters& parameters,
                                                                const Settings& settings);

    const Parameters& parameters() const { return m_parameters; }

    std::expected<DiarizationOutput, SpeechEngineError> diarize(std::span<const float> samples,
                                                                std::stop_token stop = {}) const;

    static constexpr const char* kSegmenterFolder = "speaker_segmenter";
    static constexpr const char* kEmbedderFolder = "speaker_embedder";
    static constexpr const char* kClustererFolder = "speaker_clusterer";

private:
    SpeakerDiarizationEngine(Parameters parameters, Settings settings)
        : m_parameters(parameters), m_settings(std::move(settings)) {}

    Parameters m_parameters;
    Settings m_settings;
};

} // namespace vz
