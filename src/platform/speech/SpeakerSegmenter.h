#pragma once

#include "platform/speech/SpeakerDiarizationEngine.h"
#include "platform/speech/VoiceActivityDetector.h"

#include <span>
#include <vector>

namespace vz {

// The speaker-labelling engine's first step: voice-activity detection that tracks the noise floor
// over analysis windows (half-overlapping ones with full redundancy, each frame then decided by
// the vote of the windows covering it), split over worker threads, giving speech regions.
class SpeakerSegmenter {
public:
    struct Params {
        SpeakerDiarizationEngine::SegmenterParameters segmenter;
        // The share of each window's frames whose level counts as its background (0: none kept).
        double backgroundShare = SpeakerDiarizationEngine::EmbedderParameters{}.backgroundShare;
        bool fullRedundancy = true;
        int workers = 4;
    };

    // What the segmenter hands on: per-frame decisions and levels, and the regions of speech.
    struct Segmentation {
        std::vector<float> levels;
        std::vector<float> floors;      // noise floor of each frame, dBFS
        std::vector<float> backgrounds; // the level of the quieter part of each frame's windows, dBFS
        std::vector<bool> speech;
        std::vector<SpeechRegion> regions;
    };

    // Levels, votes of the analysis windows, hangover, regions.
    static Segmentation segment(std::span<const float> samples, const Params& params);

    // How far the speech stands over the noise floor, in dB: the median level of the speech frames
    // over the median floor of the recording.
    static double speechOverFloorDb(const Segmentation& segmentation);
};

} // namespace vz
