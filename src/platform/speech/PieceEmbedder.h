#pragma once

#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeakerSegmenter.h"
#include "platform/speech/SpeechEngineError.h"

#include <cstddef>
#include <expected>
#include <span>
#include <stop_token>
#include <vector>

namespace vz {

// The speaker-labelling engine's second step: what the frames that describe a voice sound like,
// the stretches between region edges and speaker-change points cut into pieces of a few seconds,
// and each piece's embedding (see SpeakerDiarizationEngine::EmbedderParameters).
class PieceEmbedder {
public:
    struct Params {
        SpeakerDiarizationEngine::SegmenterParameters segmenter; // the change points' window and penalty
        SpeakerDiarizationEngine::EmbedderParameters embedder;
        int workers = 4;         // for the change points
        int embedderWorkers = 4; // for the frames' features and the embeddings
    };

    // Per-frame cepstra (normalised over the recording), pitch, and which frames describe a voice.
    struct FrameFeatures {
        std::size_t dims = 0; // cepstral coefficients 1..n-1
        std::vector<float> cepstra;
        std::vector<float> pitchOctaves;   // log2 Hz, NaN where unvoiced or not computed
        std::vector<unsigned char> usable; // bytes, not bits: worker threads write neighbouring frames
    };

    // What a recording's frames sound like apart from the voice: each usable frame's sound class
    // (one of a few groups of the recording's frames, found by k-means) and, for each class, the
    // share of its mean that is taken off its frames. Empty when not wanted or too few frames.
    struct SoundClasses {
        std::vector<float> offsets;         // per class, `dims` values
        std::vector<unsigned char> classOf; // per frame
    };

    struct Piece {
        std::size_t region = 0;
        std::size_t firstFrame = 0;
        std::size_t lastFrame = 0;
        double speechSeconds = 0;
    };

    // Each piece's embedding, and how far apart the two halves of each piece lie.
    struct Embeddings {
        std::size_t dims = 0;
        std::vector<float> values;         // `dims` per piece
        std::vector<double> halfDistances; // -1 where a half had too little usable speech
        std::vector<float> halfDeltas;     // first half minus second, `dims` per piece
    };

    struct Result {
        FrameFeatures features;
        std::vector<Piece> pieces;
        Embeddings embeddings;
    };

    // Stops between its parts when asked (cancelled); fails when the audio would make more
    // pieces than the clustering can hold.
    static std::expected<Result, SpeechEngineError> embed(std::span<const float> samples,
                                                          const SpeakerSegmenter::Segmentation& segmentation,
                                                          const Params& params, std::stop_token stop);
};

} // namespace vz
