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
//  1. segmenter: voice-activity detection that tracks the noise floor over analysis windows
//     (half-overlapping ones with full redundancy, each frame then decided by the vote of the
//     windows covering it), split over worker threads, giving speech regions; inside long regions,
//     speaker-change points where the cepstra on both sides of a point are better described by two
//     Gaussians than by one (Bayesian information criterion);
//  2. embedder: the stretches between region edges and change points cut into pieces of a few
//     seconds, each described by its pitch and the means of its cepstra, taken only from frames
//     well above the noise floor (noise under the speech pulls every voice towards itself), with
//     the spectrum of any steady noise taken off each frame before its cepstra, and
//     with part of the mean of each frame's sound class taken off (the recording's frames grouped
//     into a few classes: vowels, hisses, ...), so that the words said move the means less; and by
//     how far each of those cepstra moves about its mean: how a voice goes from one sound to the
//     next tells apart voices whose average sound is alike;
//  3. clusterer: average-linkage clustering of the pieces with enough speech, cut at a distance
//     relative to how far one voice lies from itself in this recording, measured between the two
//     halves of each piece (noise draws voices together, so no fixed distance holds); a cluster
//     holding a small share of the speech is folded into its nearest neighbour when it does not
//     stand apart from it, and the pieces with little speech join the nearest cluster: one voice's
//     short stretches and odd moments do not become a second speaker. The clustering then runs
//     a second time with the cepstral means measured in units of how one voice wanders in this
//     recording (its covariance, taken between neighbouring pieces of one region that the first
//     pass gave one speaker): two voices close in plain distance often differ along a few
//     directions in which each voice itself hardly moves. Last, a cluster is split in two where
//     grouping its pieces by one half of each sorts the other halves too: the halves of a piece
//     are one voice, so one voice's chance groupings do not carry over, and two voices' do.
// Each piece's speaker labels the stretches of it that describe a voice, not the murmur or the
// room's tail between them.
// The steps live in SpeakerSegmenter, PieceEmbedder, PieceClustering (with HalvesSplit) and
// PieceLabeller; this class reads the parameters and runs them in turn.
// Its parameters are small files in three folders of its cache repository, written there with the
// defaults on first load and read back on every load. Immutable once loaded; calls may overlap.
class SpeakerDiarizationEngine {
public:
    struct SegmenterParameters {
        double windowSeconds = 8.0;
        double speechAboveFloorDb = 7.0;
        double absoluteFloorDb = -55.0;
        double minSpeechSeconds = 0.12;
        double minSilenceSeconds = 0.20;
        double hangoverSeconds = 0.15;
        // A region's labels end this long after its last frame that describes a voice (see
        // EmbedderParameters): in a room, what was said dies away after it.
        double tailHangoverSeconds = 0.15;
        // Inside a region, labels leave out stretches at least this long without a frame that
        // describes a voice (0: labels run through the whole region): between turns in a busy or
        // reverberant room a region runs on through other people's murmur or the room's tail.
        double labelGapSeconds = 0.5;
        double changeWindowSeconds = 1.0; // frames compared on each side of a change point
        double changePenalty = 1.0;       // weight of the criterion's model-size penalty
    };
    // A piece's embedding is its median log2 pitch (from the recording's) times `pitchWeight`,
    // then the means of cepstral coefficients 1..n over its usable frames, each divided by its
    // scale: roughly how much that coefficient wanders within one voice. Before the means, each
    // frame loses `soundClassRemoval` of the mean of its sound class, one of `soundClasses` groups
    // of the recording's frames (fewer than two: none), so that a piece's mean follows its voice more
    // than the sounds of its words. Last come the standard deviations of the same values about
    // those means, in the same units, times `spreadWeight` (0: the embedding ends with the means).
    struct EmbedderParameters {
        int coefficients = 16;
        double pieceSeconds = 2.5;
        double featureAboveFloorDb = 8.0; // frames this far above the floor describe a voice
        double pitchWeight = 10.0;
        int soundClasses = 8;
        double soundClassRemoval = 0.45;
        // Frames describe a voice only when they also stand `backgroundMarginDb` above the level
        // that this share of the frames around them stays under (0: the floor alone).
        double backgroundShare = 0.2;
        double backgroundMarginDb = 5.0;
        double spreadWeight = 1.0;
        // The share of the steady noise's spectrum (measured where nobody speaks, near the floor)
        // taken off each frame's bands before its cepstra (0: none).
        double noiseRemoval = 1.0;
        std::vector<double> cepstralScales = {6.0, 4.0, 5.0, 4.5, 2.0, 2.4, 2.7, 2.3,
                                              3.0, 1.7, 2.0, 1.9, 2.7, 2.7, 2.7};
    };
    // One voice's own spread in a recording is measured by how far apart the two halves of each
    // piece lie (the median over the pieces): it follows the noise, the room and the voices, and
    // unlike a distance to the k-th nearest piece it does not change with how many pieces each
    // voice has. Clusters split where average linkage would join them at more than
    // `splitOverHalfDistance` times that (and never below `minSplitDistance`); with under eight
    // pieces, at `fewPiecesDistance`. A cluster is split again at its top merge when the means of
    // its two parts, of a and b pieces, lie more than (`splitMeansOverHalfDistance` +
    // `splitMeansSpread` x sqrt(1/a + 1/b)) times the halves' distance apart: two close voices
    // that average linkage joins still stand apart by their means once each has many pieces.
    // Pieces with less than `minPieceSpeechSeconds` of usable speech are left out of the
    // clustering and join the nearest cluster afterwards. A cluster with less than
    // `foldBelowSpeechShare` of the speech is folded into its nearest neighbour when it holds
    // less than `minSpeakerSpeechSeconds` of speech (in a short recording, less than
    // `minSpeakerSpeechShare` of it, when that is less) or lies within `foldOverHalfDistance` times
    // the halves' distance, unless its pitch lies `keepPitchApartSemitones` or more from its
    // neighbour's: a room's echo or one voice's odd moments move the timbre, not the pitch, while a
    // person who speaks little is often close in timbre to another but not in pitch.
    // The second pass takes one voice's covariance from at least `minNeighbourPairs` pairs of
    // neighbouring pieces (fewer: the first pass stands), its coefficients' correlations shrunk by
    // `whiteningShrinkage` (0 keeps them, 1 leaves only each coefficient's own spread).
    // A cluster is split in two when its pieces, grouped by their first halves, have second halves
    // (their pitch and cepstral means) that stand apart, and the other way round: the larger of the two ways'
    // Welch's t must reach `halvesSplitMinT` and the larger separation `halvesSplitMinSeparation` standard
    // deviations, the smaller of each `halvesSplitWeakerShare` of that (the halves of pieces in a room or
    // under murmur sort less well one way than the other); each part is then checked again. A cluster with at
    // least 20 pieces and `largeClusterOverNext` times those of the largest other one (0: never) whose halves
    // do not stand apart so is checked again with each piece left out of the line it is judged by, drawn from
    // the others' whole pieces: Welch's t must reach `largeClusterMinT` both ways, and each part must hold a
    // quarter of its pieces. One with `fairlyLargeClusterOverNext` times those (0: never) is checked so too,
    // at `fairlyLargeClusterMinT`. When the speech stands less than `noisyMeansCheckAboveFloorDb` over
    // the noise floor (0: never), the pieces' pitch and cepstral means alone must reach that t too:
    // under loud steady noise a piece's spreads follow how many of its frames sink towards the
    // noise, which its words decide, not its voice. Keys of earlier versions with other meanings
    // ("splitFactor", "minSpeechShare", ...) are ignored.
    struct ClustererParameters {
        double splitOverHalfDistance = 1.12;
        double minSplitDistance = 6.0;
        double fewPiecesDistance = 13.5;
        double minPieceSpeechSeconds = 1.0;
        double foldBelowSpeechShare = 0.17;
        double foldOverHalfDistance = 1.38;
        double splitMeansOverHalfDistance = 0.75;
        double splitMeansSpread = 1.5;
        double minSpeakerSpeechSeconds = 6.0;
        double minSpeakerSpeechShare = 0.08;
        double keepPitchApartSemitones = 3.0;
        double minNeighbourPairs = 15;
        double whiteningShrinkage = 0.3;
        double halvesSplitMinT = 6.5;
        double halvesSplitMinSeparation = 1.6;
        double halvesSplitWeakerShare = 0.7;
        double largeClusterOverNext = 1.5;
        double largeClusterMinT = 3.0;
        double fairlyLargeClusterOverNext = 1.3;
        double fairlyLargeClusterMinT = 4.0;
        double noisyMeansCheckAboveFloorDb = 15.0;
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

    // The whole diarization of one buffer of 16 kHz mono samples; stops between steps and between
    // clustering merges when asked. Any failure inside, on its worker threads too, is its error.
    std::expected<DiarizationOutput, SpeechEngineError> diarize(std::span<const float> samples,
                                                                std::stop_token stop = {}) const;

    static constexpr const char* kSegmenterFolder = "speaker_segmenter";
    static constexpr const char* kEmbedderFolder = "speaker_embedder";
    static constexpr const char* kClustererFolder = "speaker_clusterer";

private:
    SpeakerDiarizationEngine(Parameters parameters, Settings settings)
        : m_parameters(parameters), m_settings(std::move(settings)) {}
    std::expected<DiarizationOutput, SpeechEngineError> diarizeSteps(std::span<const float> samples,
                                                                     std::stop_token stop) const;

    Parameters m_parameters;
    Settings m_settings;
};

} // namespace vz
