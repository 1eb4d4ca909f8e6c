#include "platform/speech/SpeakerDiarizationEngine.h"

#include "core/base/WorkGuard.h"
#include "platform/speech/AverageLinkageClustering.h"
#include "platform/speech/DiarizerParameterFiles.h"
#include "platform/speech/MfccExtractor.h"
#include "platform/speech/VoiceActivityDetector.h"

#include <optional>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

namespace vz {
namespace {

constexpr double kHopSeconds = 0.010;
// Each half of a piece needs this much usable speech to measure a voice against itself.
constexpr double kMinHalfSeconds = 0.5;
// The clustering compares every piece with every other (a float per pair): this many pieces take
// about 300 MB, some eight hours of speech at the default piece length.
constexpr std::size_t kMaxPieces = 12000;
// Runs `work(index)` for index 0..count-1 on up to `workers` threads.
template <typename Work> void parallelFor(std::size_t count, int workers, Work work) {
    const auto threads = static_cast<std::size_t>(std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(workers, 1)), 1, std::max<std::size_t>(count, 1)));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i, 0);
        }
        return;
    }
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                // A failure ends this worker's share and the others' soon after; the caller's
                // thread throws it again once all have ended, where the engine's entry reports it.
                WorkGuard::run(
                    [&] {
                        for (std::size_t i = next++; i < count; i = next++) {
                            work(i, t);
                        }
                    },
                    [&](const std::exception_ptr& thrown) {
                        next = count;
                        const std::lock_guard lock(failureLock);
                        if (!failure) {
                            failure = thrown;
                        }
                    });
            });
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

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

SpeechEngineError cancelled() {
    return SpeechEngineError(SpeechEngineError::Case::cancelled);
}

// What the segmenter hands on: per-frame decisions and levels, and the regions of speech.
struct Segmentation {
    std::vector<float> levels;
    std::vector<float> floors;      // noise floor of each frame, dBFS
    std::vector<float> backgrounds; // the level of the quieter part of each frame's windows, dBFS
    std::vector<bool> speech;
    std::vector<SpeechRegion> regions;
};

// Per-frame cepstra (normalised over the recording), pitch, and which frames describe a voice.
struct FrameFeatures {
    std::size_t dims = 0; // cepstral coefficients 1..n-1
    std::vector<float> cepstra;
    std::vector<float> pitchOctaves;   // log2 Hz, NaN where unvoiced or not computed
    std::vector<unsigned char> usable; // bytes, not bits: worker threads write neighbouring frames
};

// What a recording's frames sound like apart from the voice: each usable frame's sound class (one
// of a few groups of the recording's frames, found by k-means) and, for each class, the share of
// its mean that is taken off its frames. Empty when not wanted or too few frames.
struct SoundClasses {
    std::vector<float> offsets;         // per class, `dims` values
    std::vector<unsigned char> classOf; // per frame
};

std::size_t nearestCentre(const float* x, const std::vector<double>& centres, std::size_t dims) {
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k * dims < centres.size(); ++k) {
        double distance = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            const double x0 = x[c] - centres[k * dims + c];
            distance += x0 * x0;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    }
    return best;
}

// Each part's mean of its rows (`dims` values each, row r at data + r * dims) into `centres`, one
// after the other; a part without rows keeps its centre. False when some part had none.
bool centresOfParts(const float* data, const std::vector<std::size_t>& rows,
                    const std::vector<std::size_t>& part, std::size_t dims, std::vector<double>& centres) {
    std::vector<double> sums(centres.size(), 0.0);
    std::vector<double> counts(centres.size() / dims, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        counts[part[i]] += 1;
        for (std::size_t c = 0; c < dims; ++c) {
            sums[part[i] * dims + c] += data[rows[i] * dims + c];
        }
    }
    bool every = true;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        every = every && counts[k] > 0;
        for (std::size_t c = 0; c < dims && counts[k] > 0; ++c) {
            centres[k * dims + c] = sums[k * dims + c] / counts[k];
        }
    }
    return every;
}

// Rounds of k-means from `centres`: each row to its nearest centre, then each centre to its rows'
// mean. False when a centre was left without rows in some round.
bool refineCentres(const float* data, const std::vector<std::size_t>& rows, std::size_t dims,
                   std::vector<double>& centres, int rounds) {
    std::vector<std::size_t> part(rows.size());
    bool every = true;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            part[i] = nearestCentre(data + rows[i] * dims, centres, dims);
        }
        every = centresOfParts(data, rows, part, dims, centres) && every;
    }
    return every;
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
    refineCentres(features.cepstra.data(), training, d, centres, kIterations);
    out.offsets.resize(classes * d);
    std::transform(centres.begin(), centres.end(), out.offsets.begin(),
                   [&](double v) { return static_cast<float>(removal * v); });
    out.classOf.assign(features.usable.size(), 0);
    constexpr std::size_t kBlock = 4096;
    parallelFor((usable.size() + kBlock - 1) / kBlock, workers, [&](std::size_t b, std::size_t) {
        for (std::size_t i = b * kBlock; i < std::min(usable.size(), (b + 1) * kBlock); ++i) {
            out.classOf[usable[i]] = static_cast<unsigned char>(nearestCentre(frame(usable[i]), centres, d));
        }
    });
    return out;
}

struct Piece {
    std::size_t region = 0;
    std::size_t firstFrame = 0;
    std::size_t lastFrame = 0;
    double speechSeconds = 0;
};

// The whole frames in `seconds`, at most `limit`: a length beyond the audio's means all of it, and
// never a count too large for its type.
std::size_t framesIn(double seconds, std::size_t limit) {
    const double frames = seconds / kHopSeconds;
    return !(frames > 0) ? 0 : static_cast<std::size_t>(std::min(frames, double(limit)));
}

std::size_t frameAt(double seconds) {
    return static_cast<std::size_t>(std::max(0.0, std::round(seconds / kHopSeconds)));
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

// Average linkage compares every piece with every other, so two voices that lie close, each
// spread wide, join below the split distance however many pieces show them apart. Their means
// tell them apart better the more pieces there are: each cluster the cut leaves is split again at
// its top merge while the means of its two parts lie further apart than
// `voiceScale` x (splitMeansOverHalfDistance + splitMeansSpread x sqrt(1/a + 1/b)) for parts of
// a and b pieces. Returns the cluster of each piece.
std::vector<int> splitApartMeans(const std::vector<LinkageMerge>& merges,
                                 const std::vector<float>& embeddings, std::size_t dims, double voiceScale,
                                 double threshold, const SpeakerDiarizationEngine::ClustererParameters& p) {
    const std::size_t n = merges.size() + 1;
    // Sum of the embeddings under every node of the dendrogram.
    std::vector<double> sums((n + merges.size()) * dims, 0.0);
    std::vector<std::size_t> sizes(n + merges.size(), 1);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < dims; ++c) {
            sums[i * dims + c] = embeddings[i * dims + c];
        }
    }
    for (std::size_t m = 0; m < merges.size(); ++m) {
        const std::size_t node = n + m;
        for (std::size_t c = 0; c < dims; ++c) {
            sums[node * dims + c] = sums[merges[m].first * dims + c] + sums[merges[m].second * dims + c];
        }
        sizes[node] = sizes[merges[m].first] + sizes[merges[m].second];
    }
    auto meanDistance = [&](std::size_t a, std::size_t b) {
        double sum = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            const double x = sums[a * dims + c] / double(sizes[a]) - sums[b * dims + c] / double(sizes[b]);
            sum += x * x;
        }
        return std::sqrt(sum);
    };
    std::vector<std::size_t> roots;
    std::vector<std::size_t> open = {n + merges.size() - 1};
    while (!open.empty()) {
        const std::size_t node = open.back();
        open.pop_back();
        if (node < n) {
            roots.push_back(node);
            continue;
        }
        const auto& merge = merges[node - n];
        bool split = merge.distance > threshold;
        if (!split) {
            const double a = double(sizes[merge.first]);
            const double b = double(sizes[merge.second]);
            const double needed =
                voiceScale * (p.splitMeansOverHalfDistance + p.splitMeansSpread * std::sqrt(1 / a + 1 / b));
            split = std::min(a, b) >= 2 && meanDistance(merge.first, merge.second) > needed;
        }
        if (split) {
            open.push_back(merge.first);
            open.push_back(merge.second);
        } else {
            roots.push_back(node);
        }
    }
    // Label the leaves under each root, numbered by first appearance.
    std::vector<std::size_t> rootOf(n + merges.size(), 0);
    std::vector<bool> isRoot(n + merges.size(), false);
    for (const auto r : roots) {
        isRoot[r] = true;
    }
    for (std::size_t node = n + merges.size(); node-- > 0;) {
        if (isRoot[node]) {
            rootOf[node] = node;
        }
        if (node >= n) {
            const auto& merge = merges[node - n];
            if (!isRoot[merge.first]) {
                rootOf[merge.first] = rootOf[node];
            }
            if (!isRoot[merge.second]) {
                rootOf[merge.second] = rootOf[node];
            }
        }
    }
    std::vector<int> ids(n);
    std::map<std::size_t, int> number;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [it, added] = number.try_emplace(rootOf[i], static_cast<int>(number.size()));
        ids[i] = it->second;
    }
    return ids;
}

// Average-linkage clustering of the pieces cut at a distance relative to how far one voice lies
// from itself in this recording (`voiceScale`), then clusters with a small share of the speech
// folded into their nearest neighbour when they do not stand apart from it. None when stopped.
std::optional<std::vector<int>> clusterSteadyPieces(const std::vector<Piece>& pieces,
                                                    const std::vector<float>& embeddings, std::size_t dims,
                                                    double voiceScale, double pitchWeight,
                                                    const SpeakerDiarizationEngine::ClustererParameters& p,
                                                    std::stop_token stop) {
    const std::size_t n = pieces.size();
    if (n < 2) {
        return std::vector<int>(n, 0);
    }
    const auto merges = AverageLinkageClustering::build(embeddings, dims, stop);
    if (!merges) {
        return std::nullopt;
    }
    // Too few pieces to tell one voice's spread by: a fixed distance decides.
    constexpr std::size_t kFewPieces = 8;
    const bool few = n < kFewPieces || voiceScale <= 0;
    const double threshold =
        few ? p.fewPiecesDistance : std::max(p.minSplitDistance, p.splitOverHalfDistance * voiceScale);
    const double foldDistance =
        few ? p.fewPiecesDistance : std::max(p.minSplitDistance, p.foldOverHalfDistance * voiceScale);
    auto ids = few ? AverageLinkageClustering::cut(*merges, n, threshold)
                   : splitApartMeans(*merges, embeddings, dims, voiceScale, threshold, p);
    const auto k = static_cast<std::size_t>(*std::max_element(ids.begin(), ids.end()) + 1);
    std::vector<double> speech(k, 0.0);
    std::vector<std::size_t> size(k, 0);
    std::vector<bool> alive(k, true), kept(k, false);
    double totalSpeech = 0;
    for (std::size_t i = 0; i < n; ++i) {
        speech[static_cast<std::size_t>(ids[i])] += pieces[i].speechSeconds;
        size[static_cast<std::size_t>(ids[i])] += 1;
        totalSpeech += pieces[i].speechSeconds;
    }
    auto distance = [&](std::size_t a, std::size_t b) {
        double sum = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            const double x = double(embeddings[a * dims + c]) - embeddings[b * dims + c];
            sum += x * x;
        }
        return std::sqrt(sum);
    };
    while (true) {
        if (stop.stop_requested()) {
            return std::nullopt;
        }
        std::size_t small = k;
        std::size_t aliveCount = 0;
        for (std::size_t c = 0; c < k; ++c) {
            aliveCount += alive[c] ? 1 : 0;
            if (alive[c] && !kept[c] && speech[c] < p.foldBelowSpeechShare * totalSpeech &&
                (small == k || speech[c] < speech[small])) {
                small = c;
            }
        }
        if (small == k || aliveCount < 2) {
            break;
        }
        // Average distance from the small cluster's pieces to each other cluster's.
        std::vector<double> between(k, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            if (static_cast<std::size_t>(ids[i]) != small) {
                continue;
            }
            for (std::size_t j = 0; j < n; ++j) {
                if (static_cast<std::size_t>(ids[j]) != small) {
                    between[static_cast<std::size_t>(ids[j])] += distance(i, j);
                }
            }
        }
        std::size_t nearest = k;
        for (std::size_t c = 0; c < k; ++c) {
            if (alive[c] && c != small) {
                between[c] /= double(size[c] * size[small]);
                if (nearest == k || between[c] < between[nearest]) {
                    nearest = c;
                }
            }
        }
        // Mean pitch of the two clusters' pieces, in semitones (the embedding's first value is
        // the piece's pitch in octaves times the pitch weight).
        double pitchGap = 0;
        if (pitchWeight > 0) {
            double small0 = 0, nearest0 = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const auto id = static_cast<std::size_t>(ids[i]);
                small0 += id == small ? embeddings[i * dims] : 0.0;
                nearest0 += id == nearest ? embeddings[i * dims] : 0.0;
            }
            pitchGap = std::abs(small0 / double(size[small]) - nearest0 / double(size[nearest])) /
                       pitchWeight * 12.0;
        }
        // A few seconds are too little to call a speaker: such a cluster is most often stretches
        // where two voices meet, an echo of the room, or one voice's odd moments. In a short
        // recording a few seconds are all some people say, so there the floor is a share.
        const double floorSeconds =
            std::min(p.minSpeakerSpeechSeconds, p.minSpeakerSpeechShare * totalSpeech);
        if (speech[small] >= floorSeconds &&
            (between[nearest] > foldDistance || pitchGap >= p.keepPitchApartSemitones)) {
            kept[small] = true;
            continue;
        }
        for (auto& id : ids) {
            if (static_cast<std::size_t>(id) == small) {
                id = static_cast<int>(nearest);
            }
        }
        size[nearest] += size[small];
        speech[nearest] += speech[small];
        alive[small] = false;
    }
    return ids;
}

// Pieces with little usable speech (a stretch cut short by change points, or one mostly under the
// noise) have means that wander far from their voice: they would form clusters of their own.
// Only the others are clustered; each of these then joins the cluster whose mean lies nearest.
std::optional<std::vector<int>> clusterPieces(const std::vector<Piece>& pieces,
                                              const std::vector<float>& embeddings, std::size_t dims,
                                              double voiceScale, double pitchWeight,
                                              const SpeakerDiarizationEngine::ClustererParameters& p,
                                              std::stop_token stop) {
    std::vector<std::size_t> steady;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].speechSeconds >= p.minPieceSpeechSeconds) {
            steady.push_back(i);
        }
    }
    if (steady.size() < 2 || steady.size() == pieces.size()) {
        return clusterSteadyPieces(pieces, embeddings, dims, voiceScale, pitchWeight, p, stop);
    }
    std::vector<Piece> chosen;
    std::vector<float> chosenEmbeddings;
    for (const std::size_t i : steady) {
        chosen.push_back(pieces[i]);
        chosenEmbeddings.insert(chosenEmbeddings.end(),
                                embeddings.begin() + static_cast<std::ptrdiff_t>(i * dims),
                                embeddings.begin() + static_cast<std::ptrdiff_t>((i + 1) * dims));
    }
    auto chosenIds = clusterSteadyPieces(chosen, chosenEmbeddings, dims, voiceScale, pitchWeight, p, stop);
    if (!chosenIds) {
        return std::nullopt;
    }
    std::map<int, std::vector<double>> means;
    std::map<int, double> counts;
    for (std::size_t k = 0; k < steady.size(); ++k) {
        auto& mean = means[(*chosenIds)[k]];
        mean.resize(dims, 0.0);
        for (std::size_t c = 0; c < dims; ++c) {
            mean[c] += chosenEmbeddings[k * dims + c];
        }
        counts[(*chosenIds)[k]] += 1;
    }
    for (auto& [id, mean] : means) {
        for (auto& value : mean) {
            value /= counts[id];
        }
    }
    std::vector<int> ids(pieces.size(), -1);
    for (std::size_t k = 0; k < steady.size(); ++k) {
        ids[steady[k]] = (*chosenIds)[k];
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (ids[i] >= 0) {
            continue;
        }
        double best = std::numeric_limits<double>::infinity();
        for (const auto& [id, mean] : means) {
            double sum = 0;
            for (std::size_t c = 0; c < dims; ++c) {
                const double x = embeddings[i * dims + c] - mean[c];
                sum += x * x;
            }
            if (sum < best) {
                best = sum;
                ids[i] = id;
            }
        }
    }
    return ids;
}

// The median of the values that are not negative (negative: unknown); 0 when there are none.
double median(std::vector<double> values) {
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Measures the cepstral means of the embeddings (and of the pieces' half differences), the `m`
// values after the pitch, in units of one voice's own covariance in this recording: the
// differences between neighbouring steady pieces of one region that `clusters` gave one speaker
// are one voice against itself. The result is scaled so that the median half distance's part in
// those values stays as it was, which keeps the clusterer's distances in their units. The pitch
// stays as it is: within a region it follows the sentence's melody more than the voice. So do the
// spreads that follow the means: how far a coefficient moves within a piece depends on the few
// sounds in it, and how it differs between neighbouring pieces says little about the voice.
// False, with nothing changed, when there are too few such pairs or a coefficient never moves.
bool whitenByOneVoice(const std::vector<Piece>& pieces, const std::vector<int>& clusters,
                      std::vector<float>& embeddings, std::vector<double>& halfDistances,
                      std::vector<float>& halfDeltas, std::size_t dims, std::size_t m,
                      const SpeakerDiarizationEngine::ClustererParameters& p) {
    std::vector<double> factor(m * m, 0.0);
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].region != pieces[i + 1].region || clusters[i] != clusters[i + 1] ||
            pieces[i].speechSeconds < p.minPieceSpeechSeconds ||
            pieces[i + 1].speechSeconds < p.minPieceSpeechSeconds) {
            continue;
        }
        const float* a = embeddings.data() + i * dims + 1;
        const float* b = a + dims;
        for (std::size_t r = 0; r < m; ++r) {
            for (std::size_t c = 0; c <= r; ++c) {
                factor[r * m + c] += double(a[r] - b[r]) * double(a[c] - b[c]);
            }
        }
        ++pairs;
    }
    if (m == 0 || pairs == 0 || double(pairs) < p.minNeighbourPairs) {
        return false;
    }
    // The lower triangle of the shrunk covariance, then its Cholesky factor in its place.
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c <= r; ++c) {
            factor[r * m + c] *= (r == c ? 1.0 : 1.0 - p.whiteningShrinkage) / double(pairs);
        }
    }
    for (std::size_t r = 0; r < m; ++r) {
        for (std::size_t c = 0; c <= r; ++c) {
            double sum = factor[r * m + c];
            for (std::size_t k = 0; k < c; ++k) {
                sum -= factor[r * m + k] * factor[c * m + k];
            }
            if (r != c) {
                factor[r * m + c] = sum / factor[c * m + c];
            } else if (sum > 1e-9) {
                factor[r * m + r] = std::sqrt(sum);
            } else {
                return false;
            }
        }
    }
    std::vector<double> solved(m);
    // Solves factor * y = x in place; returns |y|.
    auto whiten = [&](float* x) {
        double norm = 0;
        for (std::size_t r = 0; r < m; ++r) {
            double sum = x[r];
            for (std::size_t k = 0; k < r; ++k) {
                sum -= factor[r * m + k] * solved[k];
            }
            solved[r] = sum / factor[r * m + r];
            norm += solved[r] * solved[r];
        }
        for (std::size_t r = 0; r < m; ++r) {
            x[r] = static_cast<float>(solved[r]);
        }
        return std::sqrt(norm);
    };
    std::vector<double> before(pieces.size(), -1.0), after(pieces.size(), -1.0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (halfDistances[i] >= 0) {
            float* h = halfDeltas.data() + i * dims + 1;
            before[i] = std::sqrt(std::inner_product(h, h + m, h, 0.0));
            after[i] = whiten(h);
        }
    }
    const double whitenedMedian = median(after);
    const double scale = whitenedMedian > 0 ? median(before) / whitenedMedian : 1.0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        float* e = embeddings.data() + i * dims;
        whiten(e + 1);
        std::transform(e + 1, e + 1 + m, e + 1, [&](float v) { return static_cast<float>(v * scale); });
        if (halfDistances[i] >= 0) {
            float* h = halfDeltas.data() + i * dims;
            std::transform(h + 1, h + 1 + m, h + 1, [&](float v) { return static_cast<float>(v * scale); });
            halfDistances[i] = std::sqrt(std::inner_product(h, h + dims, h, 0.0));
        }
    }
    return true;
}

// The main direction of the rows of `rows` (n rows of `dims` values) other than row `skipped` (n:
// none skipped), by power iteration from `direction`, which it replaces; `mean` gets those rows'
// mean. False when the rows do not spread.
bool mainDirection(const std::vector<float>& rows, std::size_t n, std::size_t dims, std::size_t skipped,
                   int iterations, std::vector<double>& mean, std::vector<double>& direction) {
    mean.assign(dims, 0.0);
    const double count = double(skipped < n ? n - 1 : n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < dims && i != skipped; ++c) {
            mean[c] += rows[i * dims + c] / count;
        }
    }
    std::vector<double> next(dims);
    for (int iteration = 0; iteration < iterations; ++iteration) {
        std::fill(next.begin(), next.end(), 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            if (i == skipped) {
                continue;
            }
            double dot = 0;
            for (std::size_t c = 0; c < dims; ++c) {
                dot += (rows[i * dims + c] - mean[c]) * direction[c];
            }
            for (std::size_t c = 0; c < dims; ++c) {
                next[c] += dot * (rows[i * dims + c] - mean[c]);
            }
        }
        const double norm = std::sqrt(std::inner_product(next.begin(), next.end(), next.begin(), 0.0));
        if (!(norm > 0)) {
            return false;
        }
        std::transform(next.begin(), next.end(), direction.begin(), [&](double x) { return x / norm; });
    }
    return true;
}

// The main direction of all n rows, from a start no row is likely to be orthogonal to.
bool mainDirectionOfAll(const std::vector<float>& rows, std::size_t n, std::size_t dims,
                        std::vector<double>& mean, std::vector<double>& direction) {
    direction.resize(dims);
    for (std::size_t c = 0; c < dims; ++c) {
        direction[c] = 1.0 + 0.1 * double(c);
    }
    return mainDirection(rows, n, dims, n, 30, mean, direction);
}

// Where values along a line split best in two (a two-means cut leaving at least three on each
// side): the middle of the gap at the cut. None with fewer than six values.
std::optional<double> twoMeansCut(std::vector<double> values) {
    constexpr std::size_t kMinSide = 3;
    const std::size_t n = values.size();
    std::sort(values.begin(), values.end());
    double total = 0, totalSquares = 0;
    for (const double x : values) {
        total += x;
        totalSquares += x * x;
    }
    double bestCost = std::numeric_limits<double>::infinity(), below = 0, belowSquares = 0;
    std::optional<double> cut;
    for (std::size_t k = 1; k < n; ++k) {
        below += values[k - 1];
        belowSquares += values[k - 1] * values[k - 1];
        if (k < kMinSide || n - k < kMinSide) {
            continue;
        }
        const double above = total - below;
        const double cost = belowSquares - below * below / double(k) + (totalSquares - belowSquares) -
                            above * above / double(n - k);
        if (cost < bestCost) {
            bestCost = cost;
            cut = (values[k - 1] + values[k]) / 2;
        }
    }
    return cut;
}

// How far apart two groups of values stand: Welch's t, and their means' distance in pooled
// standard deviations. Zero when a group has fewer than two values.
struct Apartness {
    double t = 0;
    double separation = 0;
};

Apartness apartness(const std::vector<double>& values, const std::vector<bool>& upper) {
    double sum[2] = {0, 0}, squares[2] = {0, 0}, count[2] = {0, 0};
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum[upper[i]] += values[i];
        squares[upper[i]] += values[i] * values[i];
        count[upper[i]] += 1;
    }
    if (count[0] < 2 || count[1] < 2) {
        return {};
    }
    const double lowerMean = sum[0] / count[0], upperMean = sum[1] / count[1];
    const double lowerVariance = std::max(1e-12, squares[0] / count[0] - lowerMean * lowerMean);
    const double upperVariance = std::max(1e-12, squares[1] / count[1] - upperMean * upperMean);
    return {(upperMean - lowerMean) / std::sqrt(lowerVariance / count[0] + upperVariance / count[1]),
            (upperMean - lowerMean) / std::sqrt((lowerVariance + upperVariance) / 2)};
}

// One way of the halves check on one cluster: its pieces grouped by where one half of each lies
// along those halves' main direction (a two-means cut), and the other halves measured along the
// line between the two groups' means. `first`/`second` hold n rows of `dims` values.
struct HalvesCheck {
    Apartness measured;
    std::vector<double> direction;
};

HalvesCheck checkHalves(const std::vector<float>& grouped, const std::vector<float>& measured, std::size_t n,
                        std::size_t dims) {
    HalvesCheck out;
    std::vector<double> mean, v;
    if (!mainDirectionOfAll(grouped, n, dims, mean, v)) {
        return out;
    }
    std::vector<double> along(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t c = 0; c < dims; ++c) {
            along[i] += (grouped[i * dims + c] - mean[c]) * v[c];
        }
    }
    const auto cut = twoMeansCut(along);
    if (!cut) {
        return out;
    }
    std::vector<bool> upper(n);
    double upperCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        upper[i] = along[i] > *cut;
        upperCount += upper[i] ? 1 : 0;
    }
    const double lowerCount = double(n) - upperCount;
    out.direction.assign(dims, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double weight = upper[i] ? 1.0 / upperCount : -1.0 / lowerCount;
        for (std::size_t c = 0; c < dims; ++c) {
            out.direction[c] += weight * grouped[i * dims + c];
        }
    }
    const double norm =
        std::sqrt(std::inner_product(out.direction.begin(), out.direction.end(), out.direction.begin(), 0.0));
    if (!(norm > 0)) {
        return out;
    }
    for (auto& x : out.direction) {
        x /= norm;
    }
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = std::inner_product(out.direction.begin(), out.direction.end(),
                                       measured.begin() + static_cast<std::ptrdiff_t>(i * dims), 0.0);
    }
    out.measured = apartness(values, upper);
    return out;
}

// The check of a cluster that may hold two voices whose halves are too noisy to sort: the line
// between them is drawn from whole pieces, which lie far closer to their voice than halves do.
// Each piece is left out of the line it is judged by (the main direction of the others' whole
// embeddings and their two-means cut), grouped by one half and measured by the other, so one
// voice's pieces do not sort themselves along a line they helped to draw. `whole`, `first` and
// `second` hold n rows of `dims` values. Gives both ways' figures, and the pieces' sides along
// the line all of them draw; nothing (no sides) when the check could not be made.
struct LeaveOneOutCheck {
    Apartness ways[2];
    std::vector<bool> upper;
};

LeaveOneOutCheck checkLeavingOneOut(const std::vector<float>& whole, const std::vector<float>& first,
                                    const std::vector<float>& second, std::size_t n, std::size_t dims) {
    LeaveOneOutCheck out;
    std::vector<double> mean, v;
    if (!mainDirectionOfAll(whole, n, dims, mean, v)) {
        return out;
    }
    auto along = [&](const std::vector<float>& rows, std::size_t i, const std::vector<double>& centre,
                     const std::vector<double>& line) {
        double dot = 0;
        for (std::size_t c = 0; c < dims; ++c) {
            dot += (rows[i * dims + c] - centre[c]) * line[c];
        }
        return dot;
    };
    std::vector<double> all(n);
    for (std::size_t i = 0; i < n; ++i) {
        all[i] = along(whole, i, mean, v);
    }
    const auto cut = twoMeansCut(all);
    if (!cut) {
        return out;
    }
    out.upper.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.upper[i] = all[i] > *cut;
    }
    // Without one piece the direction moves little: a few iterations from the whole cluster's settle it.
    constexpr int kIterations = 4;
    std::vector<bool> sides[2] = {std::vector<bool>(n), std::vector<bool>(n)};
    std::vector<double> measured[2] = {std::vector<double>(n), std::vector<double>(n)};
    std::vector<double> othersMean, line, others;
    for (std::size_t i = 0; i < n; ++i) {
        line = v;
        if (!mainDirection(whole, n, dims, i, kIterations, othersMean, line)) {
            return {};
        }
        if (std::inner_product(line.begin(), line.end(), v.begin(), 0.0) < 0) {
            std::transform(line.begin(), line.end(), line.begin(), [](double x) { return -x; });
        }
        others.clear();
        for (std::size_t j = 0; j < n; ++j) {
            if (j != i) {
                others.push_back(along(whole, j, othersMean, line));
            }
        }
        const auto othersCut = twoMeansCut(others);
        if (!othersCut) {
            return {};
        }
        const double a = along(first, i, othersMean, line);
        const double b = along(second, i, othersMean, line);
        sides[0][i] = a > *othersCut;
        measured[0][i] = b;
        sides[1][i] = b > *othersCut;
        measured[1][i] = a;
    }
    out.ways[0] = apartness(measured[0], sides[0]);
    out.ways[1] = apartness(measured[1], sides[1]);
    return out;
}

// Two voices that make a cluster larger than any other each hold a good part of it: a few pieces
// standing apart from the rest are one voice's odd moments. A line drawn from fewer pieces than
// `kMinLargeClusterPieces` (as in a short recording) wanders too far to judge one of them by.
constexpr double kMinLargeClusterPart = 0.25;
constexpr std::size_t kMinLargeClusterPieces = 20;

// Two voices close enough for the clustering to join them still differ along some direction. A
// cluster's pieces are grouped by their first halves and the groups measured on the second halves,
// and the other way round: the two halves of a piece are one voice, so the chance groupings of one
// voice do not carry over to the other halves, while two voices' do. A cluster whose other halves
// stand apart by `halvesSplitMinT` (Welch's t) and `halvesSplitMinSeparation` standard deviations
// (the larger of the two ways' figures), and by `halvesSplitWeakerShare` of each the weaker way, is
// split in two along that line, and each part is checked again. In a room or under other people's
// murmur two voices' halves often sort apart less well one way than the other, so the weaker way
// needs less. The halves are compared by their first `checkedDims` values (the pitch and the
// cepstral means): the spreads over half a piece's frames follow the few sounds in it more than
// the voice, and would blur what the means show.
// In a reverberant room two voices can lie too close for halves to sort at all. A cluster with at
// least `largeClusterOverNext` times the pieces of the largest other one most likely holds two of
// them, so it is checked again leaving each piece out (all values, the spreads too): a Welch's t
// of `largeClusterMinT` both ways splits it in two where its whole pieces divide, when each part
// holds a quarter of them or more. Neither way has to show more than that: two voices a room has
// joined often sort only about as well one way as the other. A cluster that outnumbers the largest
// other one by less, but still by `fairlyLargeClusterOverNext` times, is checked the same way and
// split only at `fairlyLargeClusterMinT`: two voices with small shares make a cluster less
// outsized, and one voice that speaks more than the others is not rare. Short recordings, with few
// pieces to each cluster, are left to the halves. When the speech stands less than
// `noisyMeansCheckAboveFloorDb` over the noise floor (`speechOverFloorDb`), the pieces' means alone
// must show the split as well: under loud steady noise a piece's spreads follow how many of its
// frames sink towards the noise, which its words decide, so one talkative voice's pieces can sort
// apart by them while their means do not.
void splitByHalves(const std::vector<Piece>& pieces, std::vector<int>& clusters,
                   const std::vector<float>& embeddings, const std::vector<float>& halfDeltas,
                   const std::vector<double>& halfDistances, std::size_t dims, std::size_t checkedDims,
                   double speechOverFloorDb, const SpeakerDiarizationEngine::ClustererParameters& p) {
    constexpr int kMaxSplits = 8;
    std::vector<int> open;
    int next = 0;
    for (const int id : clusters) {
        next = std::max(next, id + 1);
    }
    for (int id = 0; id < next; ++id) {
        open.push_back(id);
    }
    auto checked = [&](std::size_t i) {
        return halfDistances[i] >= 0 && pieces[i].speechSeconds >= p.minPieceSpeechSeconds;
    };
    // The rows of the members' embeddings (their first `count` values), or of one of their halves.
    auto rowsOf = [&](const std::vector<std::size_t>& members, std::size_t count, float half) {
        std::vector<float> rows(members.size() * count);
        for (std::size_t j = 0; j < members.size(); ++j) {
            for (std::size_t c = 0; c < count; ++c) {
                rows[j * count + c] =
                    embeddings[members[j] * dims + c] + half * halfDeltas[members[j] * dims + c];
            }
        }
        return rows;
    };
    for (int splits = 0; !open.empty() && splits < kMaxSplits;) {
        const int id = open.back();
        open.pop_back();
        std::vector<std::size_t> members;
        std::map<int, std::size_t> sizes;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (checked(i)) {
                sizes[clusters[i]] += 1;
                if (clusters[i] == id) {
                    members.push_back(i);
                }
            }
        }
        const std::size_t n = members.size();
        if (n < 8) {
            continue;
        }
        const auto first = rowsOf(members, checkedDims, 0.5f);
        const auto second = rowsOf(members, checkedDims, -0.5f);
        const auto forward = checkHalves(first, second, n, checkedDims);
        const auto backward = checkHalves(second, first, n, checkedDims);
        const double weaker = p.halvesSplitWeakerShare;
        const bool halvesApart =
            std::max(forward.measured.t, backward.measured.t) >= p.halvesSplitMinT &&
            std::max(forward.measured.separation, backward.measured.separation) >=
                p.halvesSplitMinSeparation &&
            std::min(forward.measured.t, backward.measured.t) >= weaker * p.halvesSplitMinT &&
            std::min(forward.measured.separation, backward.measured.separation) >=
                weaker * p.halvesSplitMinSeparation;
        // The members' two parts: cut along the halves' line at their mean, or where the whole
        // pieces divide; refined by nearest mean below.
        std::vector<std::size_t> part(n);
        if (halvesApart) {
            const auto& line = forward.direction; // over the checked values
            std::vector<double> along(n);
            for (std::size_t j = 0; j < n; ++j) {
                along[j] = std::inner_product(
                    line.begin(), line.end(),
                    embeddings.begin() + static_cast<std::ptrdiff_t>(members[j] * dims), 0.0);
            }
            const double middle = std::accumulate(along.begin(), along.end(), 0.0) / double(n);
            for (std::size_t j = 0; j < n; ++j) {
                part[j] = along[j] > middle ? 1 : 0;
            }
        } else {
            std::size_t largestOther = 0;
            for (const auto& [other, size] : sizes) {
                largestOther = other == id ? largestOther : std::max(largestOther, size);
            }
            // The t this check must reach: the less a cluster outnumbers the others, the less its
            // size says that it holds two voices.
            const auto outnumbers = [&](double times) {
                return times > 0 && largestOther > 0 && double(n) >= times * double(largestOther);
            };
            std::optional<double> minT;
            if (outnumbers(p.largeClusterOverNext)) {
                minT = p.largeClusterMinT;
            } else if (outnumbers(p.fairlyLargeClusterOverNext)) {
                minT = p.fairlyLargeClusterMinT;
            }
            if (!minT || n < kMinLargeClusterPieces) {
                continue;
            }
            const auto check = checkLeavingOneOut(rowsOf(members, dims, 0.0f), rowsOf(members, dims, 0.5f),
                                                  rowsOf(members, dims, -0.5f), n, dims);
            const auto upperCount =
                static_cast<std::size_t>(std::count(check.upper.begin(), check.upper.end(), true));
            if (check.upper.empty() || std::min(check.ways[0].t, check.ways[1].t) < *minT ||
                std::min(upperCount, n - upperCount) < kMinLargeClusterPart * double(n)) {
                continue;
            }
            if (speechOverFloorDb < p.noisyMeansCheckAboveFloorDb) {
                const auto means =
                    checkLeavingOneOut(rowsOf(members, checkedDims, 0.0f), rowsOf(members, checkedDims, 0.5f),
                                       rowsOf(members, checkedDims, -0.5f), n, checkedDims);
                if (means.upper.empty() || std::min(means.ways[0].t, means.ways[1].t) < *minT) {
                    continue;
                }
            }
            for (std::size_t j = 0; j < n; ++j) {
                part[j] = check.upper[j] ? 1 : 0;
            }
        }
        // Then every piece of the cluster goes to the nearer part.
        std::vector<double> means(2 * dims);
        if (!centresOfParts(embeddings.data(), members, part, dims, means) ||
            !refineCentres(embeddings.data(), members, dims, means, 9)) {
            continue;
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (clusters[i] == id && nearestCentre(embeddings.data() + i * dims, means, dims) == 1) {
                clusters[i] = next;
            }
        }
        open.push_back(id);
        open.push_back(next);
        ++next;
        ++splits;
    }
}
} // namespace

std::shared_ptr<const SpeakerDiarizationEngine> SpeakerDiarizationEngine::make(const Parameters& parameters,
                                                                               const Settings& settings) {
    return std::shared_ptr<const SpeakerDiarizationEngine>(
        new SpeakerDiarizationEngine(parameters, settings));
}

std::expected<std::shared_ptr<const SpeakerDiarizationEngine>, SpeechEngineError>
SpeakerDiarizationEngine::load(const Settings& settings) {
    auto parameters = DiarizerParameterFiles::read(settings.repositoryFolder);
    if (!parameters) {
        return std::unexpected(parameters.error());
    }
    return make(*parameters, settings);
}

namespace {

// Stage 1a: levels, votes of the analysis windows, hangover, regions.
Segmentation segment(std::span<const float> samples, const SpeakerDiarizationEngine::SegmenterParameters& seg,
                     double backgroundShare, const SpeakerDiarizationEngine::Settings& settings) {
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
    const auto windowFrames = std::max<std::size_t>(1, framesIn(seg.windowSeconds, frames + 1));
    const std::size_t step =
        settings.fullRedundancy ? std::max<std::size_t>(1, windowFrames / 2) : windowFrames;
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    for (std::size_t begin = 0;; begin += step) {
        windows.emplace_back(begin, std::min(frames, begin + windowFrames));
        if (begin + windowFrames >= frames) {
            break;
        }
    }
    const int workers = std::max(1, settings.segmenterWorkers);
    // Levels first, in back-to-back blocks, then the windows' votes over them.
    const std::size_t blocks = (frames + windowFrames - 1) / windowFrames;
    parallelFor(blocks, workers, [&](std::size_t b, std::size_t) {
        vad.frameLevels(samples, b * windowFrames, std::min(frames, (b + 1) * windowFrames), out.levels);
    });
    std::vector<std::vector<int>> votes(static_cast<std::size_t>(workers), std::vector<int>(frames, 0));
    std::vector<double> windowFloors(windows.size());
    std::vector<float> windowBackgrounds(windows.size(), -200.0f);
    parallelFor(windows.size(), workers, [&](std::size_t i, std::size_t worker) {
        const auto [first, last] = windows[i];
        windowFloors[i] = vad.classify(out.levels, first, last, votes[worker]);
        if (backgroundShare > 0 && last > first) {
            std::vector<float> levels(out.levels.begin() + static_cast<std::ptrdiff_t>(first),
                                      out.levels.begin() + static_cast<std::ptrdiff_t>(last));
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
        out.speech[f] = sum > 0;
    }
    vad.applyHangover(out.speech);
    out.regions = vad.regionsFromFrames(out.speech);
    const double duration = double(samples.size()) / MfccExtractor::kSampleRateHz;
    for (auto& region : out.regions) {
        region.end = std::min(region.end, duration);
    }
    return out;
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
FrameFeatures describeUsableFrames(std::span<const float> samples, const Segmentation& segmentation,
                                   const MfccExtractor& mfcc,
                                   const SpeakerDiarizationEngine::EmbedderParameters& emb, int workers,
                                   std::stop_token stop) {
    const std::size_t frames = segmentation.levels.size();
    const std::size_t coefficients = mfcc.coefficients();
    FrameFeatures features;
    features.dims = coefficients - 1;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (const auto& region : segmentation.regions) {
        const std::size_t first = std::min(frames, frameAt(region.start));
        const std::size_t last = std::min(frames, frameAt(region.end));
        for (std::size_t f = first; f < last; f += 1000) {
            blocks.emplace_back(f, std::min(last, f + 1000));
        }
    }
    features.usable = usableFrames(segmentation, emb);
    const std::size_t d = features.dims;
    features.cepstra.assign(frames * d, 0.0f);
    features.pitchOctaves.assign(frames, std::numeric_limits<float>::quiet_NaN());
    constexpr std::size_t kPitchStride = 10;
    parallelFor(blocks.size(), workers, [&](std::size_t b, std::size_t) {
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
std::expected<std::vector<Piece>, SpeechEngineError>
cutIntoPieces(const Segmentation& segmentation, const FrameFeatures& features,
              const SpeakerDiarizationEngine::SegmenterParameters& seg, double pieceSeconds, int workers) {
    const auto& regions = segmentation.regions;
    const std::size_t frames = segmentation.levels.size();
    std::vector<std::vector<std::size_t>> regionChanges(regions.size());
    const auto changeWindow = framesIn(seg.changeWindowSeconds, frames + 1);
    parallelFor(regions.size(), workers, [&](std::size_t r, std::size_t) {
        std::vector<std::size_t> usableFrames;
        for (std::size_t f = std::min(frames, frameAt(regions[r].start));
             f < std::min(frames, frameAt(regions[r].end)); ++f) {
            if (features.usable[f]) {
                usableFrames.push_back(f);
            }
        }
        regionChanges[r] = changePoints(features, usableFrames, changeWindow, seg.changePenalty);
    });
    std::vector<Piece> pieces;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        std::vector<std::size_t> edges = {std::min(frames, frameAt(regions[r].start))};
        edges.insert(edges.end(), regionChanges[r].begin(), regionChanges[r].end());
        edges.push_back(std::max(edges.front() + 1, std::min(frames, frameAt(regions[r].end))));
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

// How far the speech stands over the noise floor, in dB: the median level of the speech frames
// over the median floor of the recording.
double speechOverFloorDb(const Segmentation& segmentation) {
    std::vector<float> speech;
    std::vector<float> floors = segmentation.floors;
    for (std::size_t f = 0; f < segmentation.levels.size(); ++f) {
        if (segmentation.speech[f]) {
            speech.push_back(segmentation.levels[f]);
        }
    }
    if (speech.empty() || floors.empty()) {
        return 0;
    }
    const auto middle = [](std::vector<float>& values) {
        const auto at = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), at, values.end());
        return double(*at);
    };
    return middle(speech) - middle(floors);
}

// Each piece's embedding, and how far apart the two halves of each piece lie.
struct PieceEmbeddings {
    std::size_t dims = 0;
    std::vector<float> values;         // `dims` per piece
    std::vector<double> halfDistances; // -1 where a half had too little usable speech
    std::vector<float> halfDeltas;     // first half minus second, `dims` per piece
};

// Step 2c, embeddings: the median pitch in octaves from the recording's, the cepstral means over
// the usable frames, each in units of how much it wanders within one voice, then (unless weighed
// at 0) how far each moves about its mean. Sets each piece's seconds of usable speech.
PieceEmbeddings embedPieces(std::span<const float> samples, const Segmentation& segmentation,
                            const FrameFeatures& features, const SoundClasses& soundClasses,
                            const MfccExtractor& mfcc,
                            const SpeakerDiarizationEngine::EmbedderParameters& emb, int workers,
                            std::vector<Piece>& pieces) {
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
    parallelFor(pieces.size(), workers, [&](std::size_t i, std::size_t) {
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

// Step 3, clustering, again in units of one voice's own covariance, then splitting clusters whose
// halves sort apart; each piece's speaker index, in order of first appearance. Empty when stopped.
std::optional<std::vector<int>> speakersOfPieces(const std::vector<Piece>& pieces, PieceEmbeddings& embedded,
                                                 std::size_t cepstralDims, double pitchWeight,
                                                 double speechOverFloorDb,
                                                 const SpeakerDiarizationEngine::ClustererParameters& clu,
                                                 std::stop_token stop) {
    const std::size_t dims = embedded.dims;
    auto clusters =
        clusterPieces(pieces, embedded.values, dims, median(embedded.halfDistances), pitchWeight, clu, stop);
    if (!clusters) {
        return std::nullopt;
    }
    if (whitenByOneVoice(pieces, *clusters, embedded.values, embedded.halfDistances, embedded.halfDeltas,
                         dims, cepstralDims, clu)) {
        clusters = clusterPieces(pieces, embedded.values, dims, median(embedded.halfDistances), pitchWeight,
                                 clu, stop);
        if (!clusters) {
            return std::nullopt;
        }
    }
    splitByHalves(pieces, *clusters, embedded.values, embedded.halfDeltas, embedded.halfDistances, dims,
                  cepstralDims + 1, speechOverFloorDb, clu);
    std::map<int, int> index;
    std::vector<int> speakers(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!index.contains((*clusters)[i])) {
            const int next = static_cast<int>(index.size());
            index[(*clusters)[i]] = next;
        }
        speakers[i] = index[(*clusters)[i]];
    }
    return speakers;
}

// Step 4, each piece's speaker on the stretches of it that describe a voice, as time-ordered
// segments; neighbouring ones of one speaker are joined.
std::vector<SpeakerSegment> labelPieces(const std::vector<Piece>& pieces, const std::vector<int>& speakers,
                                        const Segmentation& segmentation, const FrameFeatures& features,
                                        double duration,
                                        const SpeakerDiarizationEngine::SegmenterParameters& seg) {
    const auto& regions = segmentation.regions;
    const std::size_t frames = segmentation.levels.size();
    std::vector<SpeakerSegment> segments;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const int speaker = speakers[i];
        const double start =
            std::max(regions[pieces[i].region].start, double(pieces[i].firstFrame) * kHopSeconds);
        const bool lastOfRegion = pieces[i].lastFrame == frameAt(regions[pieces[i].region].end);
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
                const auto gap = framesIn(gapSeconds, frames + 1);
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

} // namespace

std::expected<DiarizationOutput, SpeechEngineError>
SpeakerDiarizationEngine::diarize(std::span<const float> samples, std::stop_token stop) const {
    // Whatever goes wrong inside, on this thread or on a worker of its own, is this run's error.
    return WorkGuard::run(
        [&] { return diarizeSteps(samples, stop); },
        [](const std::exception_ptr& failure) -> std::expected<DiarizationOutput, SpeechEngineError> {
            return std::unexpected(
                SpeechEngineError(SpeechEngineError::Case::diarizationFailed, WorkGuard::describe(failure)));
        });
}

std::expected<DiarizationOutput, SpeechEngineError>
SpeakerDiarizationEngine::diarizeSteps(std::span<const float> samples, std::stop_token stop) const {
    DiarizationOutput output;
    if (samples.empty()) {
        return output;
    }
    const auto& seg = m_parameters.segmenter;
    const auto& emb = m_parameters.embedder;
    const int workers = std::max(1, m_settings.segmenterWorkers);
    const int embedderWorkers = m_settings.embedderWorkers.value_or(workers);

    // 1. Speech regions.
    const auto segmentation = segment(samples, seg, emb.backgroundShare, m_settings);
    if (segmentation.regions.empty()) {
        return output;
    }
    if (stop.stop_requested()) {
        return std::unexpected(cancelled());
    }
    // 2a. What the usable frames sound like, under any steady noise, and what the recording's
    // sounds have in common.
    const auto coefficients = static_cast<std::size_t>(emb.coefficients);
    const MfccExtractor mfcc(
        coefficients, steadyNoise(samples, segmentation, MfccExtractor(coefficients), emb.noiseRemoval));
    const auto features = describeUsableFrames(samples, segmentation, mfcc, emb, embedderWorkers, stop);
    if (stop.stop_requested()) {
        return std::unexpected(cancelled());
    }
    const auto soundClasses = learnSoundClasses(features, static_cast<std::size_t>(emb.soundClasses),
                                                emb.soundClassRemoval, embedderWorkers);
    if (stop.stop_requested()) {
        return std::unexpected(cancelled());
    }
    // 2b. Pieces.
    auto cut = cutIntoPieces(segmentation, features, seg, emb.pieceSeconds, workers);
    if (!cut) {
        return std::unexpected(cut.error());
    }
    auto& pieces = *cut;
    if (stop.stop_requested()) {
        return std::unexpected(cancelled());
    }
    // 2c. Embeddings.
    auto embedded =
        embedPieces(samples, segmentation, features, soundClasses, mfcc, emb, embedderWorkers, pieces);
    if (stop.stop_requested()) {
        return std::unexpected(cancelled());
    }
    // 3. Speakers.
    const auto speakers = speakersOfPieces(pieces, embedded, features.dims, emb.pitchWeight,
                                           speechOverFloorDb(segmentation), m_parameters.clusterer, stop);
    if (!speakers) {
        return std::unexpected(cancelled());
    }
    output.speakerCount = speakers->empty() ? 0 : *std::max_element(speakers->begin(), speakers->end()) + 1;
    // 4. Labels.
    const double duration = double(samples.size()) / MfccExtractor::kSampleRateHz;
    output.segments = labelPieces(pieces, *speakers, segmentation, features, duration, seg);
    return output;
}

} // namespace vz
