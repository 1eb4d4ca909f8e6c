#include "platform/speech/PieceLabeller.h"

#include "platform/speech/DiarizationSupport.h"

#include <algorithm>

namespace vz {
namespace {

constexpr double kHopSeconds = DiarizationSupport::kHopSeconds;

} // namespace

std::vector<SpeakerSegment> PieceLabeller::label(const PieceEmbedder::Result& described,
                                                 const std::vector<int>& speakers,
                                                 const SpeakerSegmenter::Segmentation& segmentation,
                                                 const Params& params) {
    const auto& pieces = described.pieces;
    const auto& features = described.features;
    const double duration = params.durationSeconds;
    const auto& seg = params.segmenter;
    const auto& regions = segmentation.regions;
    const std::size_t frames = segmentation.levels.size();
    std::vector<SpeakerSegment> segments;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int speaker = speakers[i];
        const double start =
            std::max(regions[pieces[i].region].start, double(pieces[i].firstFrame) * kHopSeconds);
        const bool lastOfRegion =
            pieces[i].lastFrame == DiarizationSupport::frameAt(regions[pieces[i].region].end);
        double end = std::min(duration, lastOfRegion ? regions[pieces[i].region].end
                                                     : double(pieces[i].lastFrame) * kHopSeconds);
        if (lastOfRegion) {
            // In a reverberant room a region runs on while what was said dies away: its labels end
            // soon after the last frame that stands out of the room's tail.
            std::size_t f = std::min(frames, pieces[i].lastFrame);
            while (f > pieces[i].firstFrame && !features.usable[f - 1]) {
                --f;
            }
            if (f > pieces[i].firstFrame) {
                end = std::min(end, double(f) * kHopSeconds + seg.tailHangoverSeconds);
            }
        }
        const double gapSeconds = seg.labelGapSeconds;
        if (gapSeconds > 0) {
            // Between turns in a busy or reverberant room a region runs on through what is not the
            // talker: other people's murmur, the tail of the last words. Labels cover the stretches
            // of frames that describe a voice, joined across gaps shorter than `gapSeconds`, from
            // a little before their first such frame to a little after their last.
            std::size_t f = pieces[i].firstFrame;
            const std::size_t last = std::min(frames, pieces[i].lastFrame);
            while (f < last && !features.usable[f]) {
                ++f;
            }
            const std::size_t firstUsable = f;
            if (f < last) {
                const auto gap = DiarizationSupport::framesIn(gapSeconds, frames + 1);
                // A gap across the edge between two pieces of one region is judged as a whole:
                // a short one at either edge is left as it is.
                const bool firstOfRegion = i == 0 || pieces[i - 1].region != pieces[i].region;
                const bool leadingGapIsShort = !firstOfRegion && f - pieces[i].firstFrame < gap;
                while (f < last) {
                    const std::size_t from = f;
                    std::size_t to = f; // one past the last usable frame seen
                    while (f < last) {
                        if (features.usable[f]) {
                            to = ++f;
                        } else if (f - to + 1 >= gap) {
                            break;
                        } else {
                            ++f;
                        }
                    }
                    while (f < last && !features.usable[f]) {
                        ++f;
                    }
                    double spanStart =
                        std::max(start, std::max(regions[pieces[i].region].start,
                                                 double(from) * kHopSeconds - seg.hangoverSeconds));
                    double spanEnd = std::min(end, double(to) * kHopSeconds + seg.tailHangoverSeconds);
                    if (from == firstUsable && leadingGapIsShort) {
                        spanStart = start;
                    }
                    if (f >= last && !lastOfRegion && last - to < gap) {
                        spanEnd = end;
                    }
                    if (spanEnd <= spanStart) {
                        continue;
                    }
                    if (!segments.empty() && segments.back().speakers.front() == speaker &&
                        segments.back().end >= static_cast<float>(spanStart) - 1e-4f) {
                        segments.back().end = std::max(segments.back().end, static_cast<float>(spanEnd));
                    } else {
                        segments.push_back(
                            {static_cast<float>(spanStart), static_cast<float>(spanEnd), {speaker}, {}});
                    }
                }
                continue;
            }
        }
        if (!segments.empty() && pieces[i - 1].region == pieces[i].region &&
            segments.back().speakers.front() == speaker) {
            segments.back().end = static_cast<float>(end);
            continue;
        }
        segments.push_back({static_cast<float>(start), static_cast<float>(end), {speaker}, {}});
    }
    return segments;
}

} // namespace vz
