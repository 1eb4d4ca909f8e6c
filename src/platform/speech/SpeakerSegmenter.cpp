/*
 * Computes each frame's level in parallel; then overlapping or back-to-back analysis windows each
 * give a noise floor, a background level and speech votes over those levels. These are merged per
 * frame before the detector's hangover and region building. All levels must exist before any
 * window is classified, so the two parallel passes run in that order. Each worker writes its votes
 * into its own vector, and these are summed afterwards. speechOverFloorDb reads the resulting
 * levels, floors and speech flags.
 */
#include "platform/speech/SpeakerSegmenter.h"

#include "platform/speech/DiarizationSupport.h"
#include "platform/speech/MfccExtractor.h"

#include <algorithm>
#include <utility>

namespace vz {
namespace {

constexpr double kHopSeconds = DiarizationSupport::kHopSeconds;

} // namespace

SpeakerSegmenter::Segmentation SpeakerSegmenter::segment(std::span<const float> samples,
                                                         const Params& params) {
    const auto& seg = params.segmenter;
    const double backgroundShare = params.backgroundShare;
    VoiceActivityDetector::Parameters vadParameters;
    vadParameters.hopSeconds = kHopSeconds;
    vadParameters.aboveFloorDb = seg.speechAboveFloorDb;
    vadParameters.absoluteFloorDb = seg.absoluteFloorDb;
    vadParameters.minSpeechSeconds = seg.minSpeechSeconds;
    vadParameters.minSilenceSeconds = seg.minSilenceSeconds;
    vadParameters.hangoverSeconds = seg.hangoverSeconds;
    const VoiceActivityDetector vad(vadParameters);

    Segmentation out;
    const std::size_t frames = vad.frameCount(samples.size());
    out.levels.resize(frames);
    const auto windowFrames =
        std::max<std::size_t>(1, DiarizationSupport::framesIn(seg.windowSeconds, frames + 1));
    // With full redundancy windows start every half window: 1000 frames with 400-frame windows
    // give [0,400), [200,600), [400,800), [600,1000); without it, [0,400), [400,800), [800,1000).
    const std::size_t step =
        params.fullRedundancy ? std::max<std::size_t>(1, windowFrames / 2) : windowFrames;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    // At least one window is made, even with no frames; the last one is cut at the frame count.
    for (std::size_t begin = 0;; begin += step) {
        windows.emplace_back(begin, std::min(frames, begin + windowFrames));
        if (begin + windowFrames >= frames) {
            break;
        }
    }
    const int workers = std::max(1, params.workers);
    // Levels first, in back-to-back blocks, then the windows' votes over them.
    const std::size_t blocks = (frames + windowFrames - 1) / windowFrames;
    // Blocks cover separate frame ranges, so workers write separate parts of levels, which was
    // sized beforehand.
    DiarizationSupport::parallelFor(blocks, workers, [&](std::size_t b, std::size_t) {
        vad.frameLevels(samples, b * windowFrames, std::min(frames, (b + 1) * windowFrames), out.levels);
    });
    // One vote vector per worker, so overlapping windows handled on different threads never write
    // the same counters.
    std::vector<std::vector<int>> votes(static_cast<std::size_t>(workers), std::vector<int>(frames, 0));
    std::vector<double> windowFloors(windows.size());
    // −200 dB stays as a window's background when backgroundShare is zero or the window is empty.
    std::vector<float> windowBackgrounds(windows.size(), -200.0f);
    DiarizationSupport::parallelFor(windows.size(), workers, [&](std::size_t i, std::size_t worker) {
        const auto [first, last] = windows[i];
        windowFloors[i] = vad.classify(out.levels, first, last, votes[worker]);
        if (backgroundShare > 0 && last > first) {
            std::vector<float> levels(out.levels.begin() + static_cast<std::ptrdiff_t>(first),
                                      out.levels.begin() + static_cast<std::ptrdiff_t>(last));
            // The level at rank share × count, clamped to the last one; e.g. share 0.2 over 400
            // frames takes index 80, the 81st quietest.
            const auto at = levels.begin() +
                            static_cast<std::ptrdiff_t>(std::min(
                                levels.size() - 1, std::size_t(backgroundShare * double(levels.size()))));
            std::nth_element(levels.begin(), at, levels.end());
            windowBackgrounds[i] = *at;
        }
    });
    // A frame's floor is the highest of its windows' floors: the more cautious one.
    out.floors.assign(frames, -200.0f);
    out.backgrounds.assign(frames, -200.0f);
    for (std::size_t i = 0; i < windows.size(); ++i) {
        for (std::size_t f = windows[i].first; f < windows[i].second; ++f) {
            out.floors[f] = std::max(out.floors[f], static_cast<float>(windowFloors[i]));
            out.backgrounds[f] = std::max(out.backgrounds[f], windowBackgrounds[i]);
        }
    }
    out.speech.assign(frames, false);
    for (std::size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (const auto& v : votes) {
            sum += v[f];
        }
        // A frame is speech when its votes summed over all workers are positive.
        out.speech[f] = sum > 0;
    }
    vad.applyHangover(out.speech);
    out.regions = vad.regionsFromFrames(out.speech);
    const double duration = double(samples.size()) / MfccExtractor::kSampleRateHz;
    for (auto& region : out.regions) {
        // Frames can run past the last sample, so a region's end is clamped to the audio's length.
        region.end = std::min(region.end, duration);
    }
    return out;
}

double SpeakerSegmenter::speechOverFloorDb(const Segmentation& segmentation) {
    std::vector<float> speech;
    // Copied because nth_element reorders it.
    std::vector<float> floors = segmentation.floors;
    for (std::size_t f = 0; f < segmentation.levels.size(); ++f) {
        if (segmentation.speech[f]) {
            speech.push_back(segmentation.levels[f]);
        }
    }
    // No speech frames or no frames: 0 dB.
    if (speech.empty() || floors.empty()) {
        return 0;
    }
    const auto middle = [](std::vector<float>& values) {
        // The upper middle for even counts; e.g. speech levels −30, −20, −25 over a median floor
        // of −50 give 25 dB.
        const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), at, values.end());
        return double(*at);
    };
    return middle(speech) - middle(floors);
}

} // namespace vz
