#include "platform/speech/PieceEmbedder.h"

#include "platform/speech/DiarizationSupport.h"
#include "platform/speech/MfccExtractor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

namespace vz {
namespace {

using Segmentation = SpeakerSegmenter::Segmentation;
using FrameFeatures = PieceEmbedder::FrameFeatures;
using SoundClasses = PieceEmbedder::SoundClasses;
using Piece = PieceEmbedder::Piece;
using PieceEmbeddings = PieceEmbedder::Embeddings;

constexpr double kHopSeconds = DiarizationSupport::kHopSeconds;

// What every part of this step reads: the samples, the segmenter's findings, the parameters.
struct Recording {
    std::span<const float> samples;
    const Segmentation& segmentation;
    const PieceEmbedder::Params& params;
};

// Each half of a piece needs this much usable speech to measure a voice against itself.
constexpr double kMinHalfSeconds = 0.5;

// The clustering compares every piece with every other (a float per pair): this many pieces take
// about 300 MB, some eight hours of speech at the default piece length.
constexpr std::size_t kMaxPieces = 12000;

// Fundamental frequency around the frame starting at sample `begin`, by normalised
// autocorrelation over 60-400 Hz on 20 ms taken at 8 kHz (pairs of samples averaged, which is
// plenty for a voice's pitch and a quarter of the work); none when the frame is not clearly voiced.
std::optional<float> framePitchHz(std::span<const float> samples, std::size_t begin) {
    constexpr std::size_t kWindow = 160;
    constexpr std::size_t kMinLag = 20;  // 400 Hz at 8 kHz
    constexpr std::size_t kMaxLag = 133; // 60 Hz
    if (begin + 2 * (kWindow + kMaxLag) > samples.size()) {
        return std::nullopt;
    }
    std::array<float, kWindow + kMaxLag> x{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 0.5f * (samples[begin + 2 * i] + samples[begin + 2 * i + 1]);
    }
    float energy0 = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
        energy0 += x[i] * x[i];
    }
    if (energy0 <= 1e-8f) {
        return std::nullopt;
    }
    // Energy of the lagged window, slid along instead of summed anew for each lag.
    float energy1 = 0;
    for (std::size_t i = 0; i < kWindow; ++i) {
        energy1 += x[i + kMinLag] * x[i + kMinLag];
    }
    std::array<float, kMaxLag + 1> r{};
    float best = 0;
    for (std::size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
        float cross = 0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            cross += x[i] * x[i + lag];
        }
        r[lag] = cross / std::sqrt(energy0 * std::max(energy1, 1e-12f));
        best = std::max(best, r[lag]);
        if (lag + kWindow < x.size()) {
            energy1 += x[lag + kWindow] * x[lag + kWindow] - x[lag] * x[lag];
        }
    }
    if (best < 0.6f) {
        return std::nullopt;
    }
    // The shortest period that correlates nearly as well as the best: multiples of the period
    // correlate too, and taking one of them would put the pitch an octave or more too low.
    std::size_t bestLag = 0;
    for (std::size_t lag = kMinLag + 1; lag < kMaxLag && bestLag == 0; ++lag) {
        if (r[lag] >= 0.9f * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            bestLag = lag;
        }
    }
    if (bestLag == 0) {
        return std::nullopt;
    }
    return 8000.0f / float(bestLag);
}

// The sounds of speech (vowels, nasals, hisses) lie far apart in cepstra, so a piece's mean tells
// which sounds its words hold as much as whose voice it is. Taking part of each sound's mean off its
// frames leaves more of the voice; only part, because with a few classes some of a class's mean is
// the voices that fill it.
SoundClasses learnSoundClasses(const FrameFeatures& features, std::size_t classes, double removal,
                               int workers) {
    constexpr std::size_t kTrainingFrames = 20000; // a sample is plenty for a few centres
    constexpr int kIterations = 10;
    const std::size_t d = features.dims;
    SoundClasses out;
    if (classes < 2 || removal <= 0 || d == 0) {
        return out;
    }
    std::vector<std::size_t> usable;
    for (std::size_t f = 0; f < features.usable.size(); ++f) {
        if (features.usable[f]) {
            usable.push_back(f);
        }
    }
    if (usable.size() < 20 * classes) {
        return out;
    }
    std::vector<std::size_t> training;
    const std::size_t stride = std::max<std::size_t>(1, usable.size() / kTrainingFrames);
    for (std::size_t i = 0; i < usable.size(); i += stride) {
        training.push_back(usable[i]);
    }
    auto frame = [&](std::size_t f) { return features.cepstra.data() + f * d; };
    auto squaredDistance = [&](std::size_t f, const double* centre) {
        double sum = 0;
        for (std::size_t c = 0; c < d; ++c) {
            const double x = frame(f)[c] - centre[c];
            sum += x * x;
        }
        return sum;
    };
    // Starting centres spread out: each the frame farthest from those chosen so far, the first the
    // one farthest from the mean.
    std::vector<double> centres(classes * d, 0.0);
    std::vector<double> mean(d, 0.0);
    for (const std::size_t f : training) {
        for (std::size_t c = 0; c < d; ++c) {
            mean[c] += frame(f)[c] / double(training.size());
        }
    }
    std::vector<double> toChosen(training.size(), std::numeric_limits<double>::infinity());
    const double* from = mean.data();
    for (std::size_t k = 0; k < classes; ++k) {
        std::size_t farthest = 0;
        for (std::size_t i = 0; i < training.size(); ++i) {
            toChosen[i] = std::min(toChosen[i], squaredDistance(training[i], from));
            if (toChosen[i] > toChosen[farthest]) {
                farthest = i;
            }
        }
        std::copy_n(frame(training[farthest]), d, centres.begin() + static_cast<std::ptrdiff_t>(k * d));
        from = centres.data() + k * d;
        if (k == 0) {
            std::fill(toChosen.begin(), toChosen.end(), std::numeric_limits<double>::infinity());
        }
    }
    DiarizationSupport::refineCentres(features.cepstra.data(), training, d, centres, kIterations);
    out.offsets.resize(classes * d);
    std::transform(centres.begin(), centres.end(), out.offsets.begin(),
                   [&](double v) { return static_cast<float>(removal * v); });
    out.classOf.assign(features.usable.size(), 0);
    constexpr std::size_t kBlock = 4096;
    DiarizationSupport::parallelFor(
        (usable.size() + kBlock - 1) / kBlock, workers, [&](std::size_t b, std::size_t) {
            for (std::size_t i = b * kBlock; i < std::min(usable.size(), (b + 1) * kBlock); ++i) {
                out.classOf[usable[i]] = static_cast<unsigned char>(
                    DiarizationSupport::nearestCentre(frame(usable[i]), centres, d));
            }
        });
    return out;
}

// Change points inside one stretch of usable frames: where the frames of the windows on both
// sides are better described by two diagonal Gaussians than by one (BIC), at local maxima.
std::vector<std::size_t> changePoints(const FrameFeatures& features, const std::vector<std::size_t>& frames,
                                      std::size_t window, double penalty) {
    const std::size_t m = frames.size();
    const std::size_t d = features.dims;
    std::vector<std::size_t> changes;
    if (window < 10 || m < 2 * window) {
        return changes;
    }
    // Prefix sums of each coefficient and its square.
    std::vector<double> sum((m + 1) * d, 0.0), squares((m + 1) * d, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        const float* x = features.cepstra.data() + frames[i] * d;
        for (std::size_t c = 0; c < d; ++c) {
            sum[(i + 1) * d + c] = sum[i * d + c] + x[c];
            squares[(i + 1) * d + c] = squares[i * d + c] + double(x[c]) * x[c];
        }
    }
    auto logDet = [&](std::size_t from, std::size_t to) {
        const double n = double(to - from);
        double total = 0;
        for (std::size_t c = 0; c < d; ++c) {
            const double mean = (sum[to * d + c] - sum[from * d + c]) / n;
            const double var = (squares[to * d + c] - squares[from * d + c]) / n - mean * mean;
            total += std::log(std::max(var, 1e-4));
        }
        return total;
    };
    const double w = double(window);
    const double modelCost = penalty * double(d) * std::log(2 * w);
    constexpr std::size_t kStep = 5;
    std::vector<std::pair<std::size_t, double>> scores;
    for (std::size_t k = window; k + window <= m; k += kStep) {
        const double gain = 0.5 * (2 * w * logDet(k - window, k + window) - w * logDet(k - window, k) -
                                   w * logDet(k, k + window));
        scores.emplace_back(k, gain - modelCost);
    }
    // Keep positive peaks that are the highest within half a window on each side.
    const std::size_t reach = std::max<std::size_t>(1, window / 2 / kStep);
    for (std::size_t i = 0; i < scores.size(); ++i) {
        if (scores[i].second <= 0) {
            continue;
        }
        bool peak = true;
        for (std::size_t j = i > reach ? i - reach : 0; j < std::min(scores.size(), i + reach + 1) && peak;
             ++j) {
            peak = j == i || scores[j].second < scores[i].second ||
                   (scores[j].second == scores[i].second && j > i);
        }
        if (peak) {
            changes.push_back(frames[scores[i].first]);
        }
    }
    return changes;
}

// Step 2a, which frames describe a voice. Usable frames stand well above the floor, and above the
// quieter part of the recording around them. Other people talking on in the room dip far under
// their usual level between words, so the floor lies under them, and frames where they are as loud
// as the talker describe every talker alike. In a reverberant room the quieter part is the tail of
// what was just said, which smears one sound into the next: frames close to it describe the room
// more than the voice. The margin over it is smaller than the one over the floor: in quick turns
// without pauses the quieter part is a quiet talker, most of whose frames must stay. Under steady
// noise the quieter part lies close to the floor. A recording too noisy to have enough usable
// frames is described by all its speech.
std::vector<unsigned char> usableFrames(const Segmentation& segmentation,
                                        const SpeakerDiarizationEngine::EmbedderParameters& emb) {
    const std::size_t frames = segmentation.levels.size();
    std::vector<unsigned char> usable(frames, 0);
    for (std::size_t f = 0; f < frames; ++f) {
        const double above = std::max(segmentation.floors[f] + emb.featureAboveFloorDb,
                                      segmentation.backgrounds[f] + emb.backgroundMarginDb);
        usable[f] = segmentation.speech[f] && segmentation.levels[f] >= above;
    }
    if (std::count(usable.begin(), usable.end(), 1) < 100) {
        for (std::size_t f = 0; f < frames; ++f) {
            usable[f] = segmentation.speech[f];
        }
    }
    return usable;
}

// Step 2a, the spectrum of steady noise under the recording: the mean power in each band of the
// frames where nobody speaks and the level stays within kNoiseFrameMarginDb of the floor, times
// `share`. Steady broadband noise fills every band a sound leaves quiet, by as much as the sound
// leaves it quiet, so it moves each sound's cepstra its own way: one voice's pieces then differ by
// the words they hold, as two voices' do, and halves of one piece alike. Taken off each band before
// the log, it moves them less, though not always too little for the split checks to see. Empty
// when too few frames show it (less than half a second) or when not wanted; in a quiet recording
// those frames are near silence and take off next to nothing.
std::vector<float> steadyNoise(std::span<const float> samples, const Segmentation& segmentation,
                               const MfccExtractor& mfcc, double share) {
    constexpr double kNoiseFrameMarginDb = 3.0;
    constexpr std::size_t kMinNoiseFrames = 50;
    constexpr std::size_t kMaxNoiseFrames = 3000; // a sample is plenty for a mean
    if (!(share > 0)) {
        return {};
    }
    std::vector<std::size_t> quiet;
    for (std::size_t f = 0; f < segmentation.levels.size(); ++f) {
        if (!segmentation.speech[f] &&
            segmentation.levels[f] <= segmentation.floors[f] + kNoiseFrameMarginDb) {
            quiet.push_back(f);
        }
    }
    if (quiet.size() < kMinNoiseFrames) {
        return {};
    }
    std::vector<std::size_t> chosen;
    const std::size_t stride = std::max<std::size_t>(1, quiet.size() / kMaxNoiseFrames);
    for (std::size_t k = 0; k < quiet.size(); k += stride) {
        chosen.push_back(quiet[k]);
    }
    auto noise = mfcc.bandPowers(samples, chosen);
    for (auto& power : noise) {
        power = static_cast<float>(power * share);
    }
    return noise;
}

// Step 2a, cepstra and pitch of the usable frames of the regions, in blocks of at most 10 s.
// Frames outside the regions get no cepstra: nothing reads them.
FrameFeatures describeUsableFrames(const Recording& in, const MfccExtractor& mfcc, std::stop_token stop) {
    const auto samples = in.samples;
    const Segmentation& segmentation = in.segmentation;
    const auto& emb = in.params.embedder;
    const int workers = in.params.embedderWorkers;
    const std::size_t frames = segmentation.levels.size();
    const std::size_t coefficients = mfcc.coefficients();
    FrameFeatures features;
    features.dims = coefficients - 1;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (const auto& region : segmentation.regions) {
        const std::size_t first = std::min(frames, DiarizationSupport::frameAt(region.start));
        const std::size_t last = std::min(frames, DiarizationSupport::frameAt(region.end));
        for (std::size_t f = first; f < last; f += 1000) {
            blocks.emplace_back(f, std::min(last, f + 1000));
        }
    }
    features.usable = usableFrames(segmentation, emb);
    const std::size_t d = features.dims;
    features.cepstra.assign(frames * d, 0.0f);
    features.pitchOctaves.assign(frames, std::numeric_limits<float>::quiet_NaN());
    constexpr std::size_t kPitchStride = 10;
    DiarizationSupport::parallelFor(blocks.size(), workers, [&](std::size_t b, std::size_t) {
        if (stop.stop_requested()) {
            return;
        }
        const auto [first, last] = blocks[b];
        std::vector<float> block((last - first) * coefficients);
        const std::span<const unsigned char> wanted(features.usable.data() + first, last - first);
        mfcc.compute(samples, first, last, wanted, block);
        // Coefficient 0 is only loudness: the voice is in the others.
        for (std::size_t f = first; f < last; ++f) {
            if (features.usable[f]) {
                std::copy_n(block.begin() + static_cast<std::ptrdiff_t>((f - first) * coefficients + 1), d,
                            features.cepstra.begin() + static_cast<std::ptrdiff_t>(f * d));
            }
        }
        for (std::size_t f = first - first % kPitchStride + kPitchStride; f < last; f += kPitchStride) {
            if (features.usable[f]) {
                if (auto hz = framePitchHz(samples, f * MfccExtractor::kHop)) {
                    features.pitchOctaves[f] = std::log2(*hz);
                }
            }
        }
    });
    return features;
}

// Step 2b, speaker-change points inside regions, then pieces of at most `pieceSeconds` between
// them.
std::expected<std::vector<Piece>, SpeechEngineError> cutIntoPieces(const Recording& in,
                                                                   const FrameFeatures& features) {
    const Segmentation& segmentation = in.segmentation;
    const auto& seg = in.params.segmenter;
    const double pieceSeconds = in.params.embedder.pieceSeconds;
    const int workers = in.params.workers;
    const auto& regions = segmentation.regions;
    const std::size_t frames = segmentation.levels.size();
    std::vector<std::vector<std::size_t>> regionChanges(regions.size());
    const auto changeWindow = DiarizationSupport::framesIn(seg.changeWindowSeconds, frames + 1);
    DiarizationSupport::parallelFor(regions.size(), workers, [&](std::size_t r, std::size_t) {
        std::vector<std::size_t> usableFrames;
        for (std::size_t f = std::min(frames, DiarizationSupport::frameAt(regions[r].start));
             f < std::min(frames, DiarizationSupport::frameAt(regions[r].end)); ++f) {
            if (features.usable[f]) {
                usableFrames.push_back(f);
            }
        }
        regionChanges[r] = changePoints(features, usableFrames, changeWindow, seg.changePenalty);
    });
    std::vector<Piece> pieces;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        std::vector<std::size_t> edges = {std::min(frames, DiarizationSupport::frameAt(regions[r].start))};
        edges.insert(edges.end(), regionChanges[r].begin(), regionChanges[r].end());
        edges.push_back(
            std::max(edges.front() + 1, std::min(frames, DiarizationSupport::frameAt(regions[r].end))));
        for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
            const std::size_t length = edges[e + 1] - edges[e];
            const double wanted = std::max(1.0, std::round(double(length) * kHopSeconds / pieceSeconds));
            if (wanted > double(kMaxPieces - pieces.size())) {
                return std::unexpected(SpeechEngineError(
                    SpeechEngineError::Case::diarizationFailed,
                    "the recording would make more than " + std::to_string(kMaxPieces) +
                        " pieces, more than the clustering can hold (a longer pieceSeconds makes fewer)"));
            }
            const auto count = static_cast<std::size_t>(wanted);
            for (std::size_t k = 0; k < count; ++k) {
                Piece piece;
                piece.region = r;
                piece.firstFrame = edges[e] + length * k / count;
                piece.lastFrame = edges[e] + length * (k + 1) / count;
                pieces.push_back(piece);
            }
        }
    }
    return pieces;
}

// The median pitch of the recording's frames, in octaves; 0 when none has a pitch.
double medianPitchOctaves(const FrameFeatures& features) {
    std::vector<float> all;
    for (const float octave : features.pitchOctaves) {
        if (!std::isnan(octave)) {
            all.push_back(octave);
        }
    }
    if (all.empty()) {
        return 0;
    }
    const auto middle = all.begin() + static_cast<std::ptrdiff_t>(all.size() / 2);
    std::nth_element(all.begin(), middle, all.end());
    return *middle;
}

// Step 2c, embeddings: the median pitch in octaves from the recording's, the cepstral means over
// the usable frames, each in units of how much it wanders within one voice, then (unless weighed
// at 0) how far each moves about its mean. Sets each piece's seconds of usable speech.
PieceEmbeddings embedPieces(const Recording& in, const MfccExtractor& mfcc, const FrameFeatures& features,
                            const SoundClasses& soundClasses, std::vector<Piece>& pieces) {
    const auto samples = in.samples;
    const Segmentation& segmentation = in.segmentation;
    const auto& emb = in.params.embedder;
    const int workers = in.params.embedderWorkers;
    const std::size_t d = features.dims;
    const std::size_t coefficients = mfcc.coefficients();
    const bool spreads = emb.spreadWeight > 0;
    PieceEmbeddings out;
    out.dims = d + 1 + (spreads ? d : 0);
    const std::size_t dims = out.dims;
    out.values.assign(pieces.size() * dims, 0.0f);
    const double recordingPitch = medianPitchOctaves(features);
    // The cepstral part of an embedding from the sums of `count` frames' values and of their
    // squares: each coefficient's mean, then its standard deviation, in units of its scale.
    auto describe = [&](const std::vector<double>& sum, const std::vector<double>& squares, std::size_t count,
                        float* e) {
        const double n = double(std::max<std::size_t>(count, 1));
        for (std::size_t c = 0; c < d; ++c) {
            const double mean = sum[c] / n;
            e[c + 1] = static_cast<float>(mean / emb.cepstralScales[c]);
            if (spreads) {
                const double spread = std::sqrt(std::max(0.0, squares[c] / n - mean * mean));
                e[d + 1 + c] = static_cast<float>(spread / emb.cepstralScales[c] * emb.spreadWeight);
            }
        }
    };
    // The embedding of the usable frames in [from, to) into `e`; returns how many there were.
    auto embed = [&](std::size_t from, std::size_t to, float* e) {
        std::vector<double> sum(d, 0), squares(d, 0);
        std::vector<float> pitches;
        std::size_t count = 0;
        for (std::size_t f = from; f < to; ++f) {
            if (!features.usable[f]) {
                continue;
            }
            ++count;
            const float* offset = soundClasses.offsets.empty()
                                      ? nullptr
                                      : soundClasses.offsets.data() + soundClasses.classOf[f] * d;
            for (std::size_t c = 0; c < d; ++c) {
                const double value = features.cepstra[f * d + c] - (offset ? offset[c] : 0.0f);
                sum[c] += value;
                squares[c] += value * value;
            }
            if (!std::isnan(features.pitchOctaves[f])) {
                pitches.push_back(features.pitchOctaves[f]);
            }
        }
        if (count == 0) {
            return count;
        }
        e[0] = 0;
        if (!pitches.empty()) {
            const auto middle = pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2);
            std::nth_element(pitches.begin(), middle, pitches.end());
            e[0] = static_cast<float>((*middle - recordingPitch) * emb.pitchWeight);
        }
        describe(sum, squares, count, e);
        return count;
    };
    // How far apart the two halves of each piece lie: one voice against itself, a second apart.
    out.halfDistances.assign(pieces.size(), -1.0);
    out.halfDeltas.assign(pieces.size() * dims, 0.0f);
    DiarizationSupport::parallelFor(pieces.size(), workers, [&](std::size_t i, std::size_t) {
        auto& piece = pieces[i];
        float* e = out.values.data() + i * dims;
        std::size_t count = embed(piece.firstFrame, piece.lastFrame, e);
        if (count == 0) {
            // A piece all near the floor is described by its speech frames.
            std::vector<double> sum(d, 0), squares(d, 0);
            std::vector<unsigned char> wanted(piece.lastFrame - piece.firstFrame);
            for (std::size_t f = piece.firstFrame; f < piece.lastFrame; ++f) {
                wanted[f - piece.firstFrame] = segmentation.speech[f] ? 1 : 0;
                count += wanted[f - piece.firstFrame];
            }
            std::vector<float> block(wanted.size() * coefficients);
            mfcc.compute(samples, piece.firstFrame, piece.lastFrame, wanted, block);
            for (std::size_t f = 0; f < wanted.size(); ++f) {
                for (std::size_t c = 0; c < d && wanted[f]; ++c) {
                    const double value = block[f * coefficients + c + 1];
                    sum[c] += value;
                    squares[c] += value * value;
                }
            }
            e[0] = 0;
            describe(sum, squares, count, e);
            piece.speechSeconds = double(count) * kHopSeconds;
            return;
        }
        piece.speechSeconds = double(count) * kHopSeconds;
        // The frame that splits the usable frames in two.
        std::size_t middle = piece.firstFrame;
        for (std::size_t seen = 0; middle < piece.lastFrame && seen < count / 2; ++middle) {
            seen += features.usable[middle];
        }
        std::vector<float> first(dims), second(dims);
        const std::size_t minHalf = static_cast<std::size_t>(kMinHalfSeconds / kHopSeconds);
        if (embed(piece.firstFrame, middle, first.data()) >= minHalf &&
            embed(middle, piece.lastFrame, second.data()) >= minHalf) {
            double sum = 0;
            for (std::size_t c = 0; c < dims; ++c) {
                sum += double(first[c] - second[c]) * (first[c] - second[c]);
                out.halfDeltas[i * dims + c] = first[c] - second[c];
            }
            out.halfDistances[i] = std::sqrt(sum);
        }
    });
    return out;
}

} // namespace

std::expected<PieceEmbedder::Result, SpeechEngineError>
PieceEmbedder::embed(std::span<const float> samples, const SpeakerSegmenter::Segmentation& segmentation,
                     const Params& params, std::stop_token stop) {
    const Recording in{samples, segmentation, params};
    const auto& emb = params.embedder;
    // What the usable frames sound like, under any steady noise, and what the recording's sounds
    // have in common.
    const auto coefficients = static_cast<std::size_t>(emb.coefficients);
    const MfccExtractor mfcc(
        coefficients, steadyNoise(samples, segmentation, MfccExtractor(coefficients), emb.noiseRemoval));
    Result out;
    out.features = describeUsableFrames(in, mfcc, stop);
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    const auto soundClasses = learnSoundClasses(out.features, static_cast<std::size_t>(emb.soundClasses),
                                                emb.soundClassRemoval, params.embedderWorkers);
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    // The pieces, then what each sounds like.
    auto cut = cutIntoPieces(in, out.features);
    if (!cut) {
        return std::unexpected(cut.error());
    }
    out.pieces = std::move(*cut);
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    out.embeddings = embedPieces(in, mfcc, out.features, soundClasses, out.pieces);
    if (stop.stop_requested()) {
        return std::unexpected(SpeechEngineError(SpeechEngineError::Case::cancelled));
    }
    return out;
}

} // namespace vz
