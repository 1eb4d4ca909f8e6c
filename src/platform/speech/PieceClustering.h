#pragma once

#include "platform/speech/PieceEmbedder.h"
#include "platform/speech/SpeakerDiarizationEngine.h"

#include <optional>
#include <stop_token>
#include <vector>

namespace vz {

// The speaker-labelling engine's third step: average-linkage clustering of the pieces, again in
// units of one voice's own covariance, then the clusters whose halves sort apart split (see
// SpeakerDiarizationEngine::ClustererParameters and HalvesSplit).
class PieceClustering {
public:
    struct Params {
        SpeakerDiarizationEngine::ClustererParameters clusterer;
        // The weight the embeddings' pitch (in octaves) was given.
        double pitchWeight = SpeakerDiarizationEngine::EmbedderParameters{}.pitchWeight;
        // How far the speech stands over the noise floor (SpeakerSegmenter::speechOverFloorDb).
        double speechOverFloorDb = 0;
    };

    // Each piece's speaker index, in order of first appearance; none when stopped. Measures the
    // embeddings again in units of one voice (they change in place).
    static std::optional<std::vector<int>> speakersOf(PieceEmbedder::Result& described, const Params& params,
                                                      std::stop_token stop);
};

} // namespace vz
