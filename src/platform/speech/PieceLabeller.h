#pragma once

#include "platform/speech/DiarizationOutput.h"
#include "platform/speech/PieceEmbedder.h"
#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/SpeakerSegmenter.h"

#include <vector>

namespace vz {

// The speaker-labelling engine's last step: each piece's speaker on the stretches of it that
// describe a voice, as time-ordered segments; neighbouring ones of one speaker are joined.
class PieceLabeller {
public:
    struct Params {
        SpeakerDiarizationEngine::SegmenterParameters segmenter; // the hangovers and the label gap
        double durationSeconds = 0;                              // of the audio: no label runs past it
    };

    static std::vector<SpeakerSegment> label(const PieceEmbedder::Result& described,
                                             const std::vector<int>& speakers,
                                             const SpeakerSegmenter::Segmentation& segmentation,
                                             const Params& params);
};

} // namespace vz
