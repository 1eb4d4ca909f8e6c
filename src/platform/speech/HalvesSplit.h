#pragma once

#include "platform/speech/PieceEmbedder.h"
#include "platform/speech/SpeakerDiarizationEngine.h"

#include <vector>

namespace vz {

// The clustering's last check: a cluster whose pieces, grouped by one half of each, sort the
// other halves too holds two voices and is split in two; so is one that outnumbers the others
// and divides when each piece is left out in turn (see SpeakerDiarizationEngine::ClustererParameters).
class HalvesSplit {
public:
    struct Params {
        SpeakerDiarizationEngine::ClustererParameters clusterer;
        // How far the speech stands over the noise floor (SpeakerSegmenter::speechOverFloorDb).
        double speechOverFloorDb = 0;
    };

    // Splits the clusters of `clusters` (one per piece) that hold two voices; new clusters take
    // ids after the highest.
    static void split(const PieceEmbedder::Result& described, const Params& params,
                      std::vector<int>& clusters);
};

} // namespace vz
